/*
 * Passes bytes unchanged between a host-facing endpoint and a terminal device opened raw and
 * non-blocking. OnBytes pushes the host's bytes into the descriptor; OnTick drains what has come
 * back, so answers move only when it is called. Both hand each piece to the log first, if there is
 * one.
 */
#include "ReaderRelay.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tagsim {

namespace {
// How long a request may wait for room on the reader's line before the rest of it is dropped.
constexpr int kWriteStallMs = 1000;
} // namespace

std::unique_ptr<ReaderRelay> ReaderRelay::Connect(const std::string& readerDevice, TrafficLog* log,
                                                  std::string& error) {
    // Non-blocking mode is what lets OnTick return when nothing is waiting and OnBytes limit its
    // wait. O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(readerDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + readerDevice + ": " + std::strerror(errno);
        return nullptr;
    }
    termios raw{};
    if (::tcgetattr(fd, &raw) != 0) {
        error = readerDevice + " is not a terminal: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &raw);
    return std::unique_ptr<ReaderRelay>(new ReaderRelay(fd, log));
}

ReaderRelay::~ReaderRelay() {
    ::close(m_readerFd);
}

void ReaderRelay::OnBytes(std::span<const uint8_t> bytes, sim::DeviceOutput& /*out*/) {
    if (m_log != nullptr) {
        m_log->Record(TrafficDirection::ToReader, bytes);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_readerFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A full line gives EAGAIN. Each stall gets a fresh 1000 ms, so a slow reader that keeps
        // taking bytes is not cut off.
        pollfd room{m_readerFd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&room, 1, kWriteStallMs) > 0) {
            continue;
        }
        return; // the simulated reader has stopped taking bytes
    }
}

void ReaderRelay::OnTick(sim::DeviceOutput& out) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_readerFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        const std::span<const uint8_t> answer(buffer, static_cast<size_t>(n));
        if (m_log != nullptr) {
            m_log->Record(TrafficDirection::FromReader, answer);
        }
        out.Write(answer);
    }
}

// Discards only bytes received but not yet read; requests already written still reach the reader.
void ReaderRelay::OnPeerChanged() {
    ::tcflush(m_readerFd, TCIFLUSH);
}

} // namespace tagsim
