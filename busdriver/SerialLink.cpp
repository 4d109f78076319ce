#include "SerialLink.h"

#include "ComPorts.h"
#include "QuietLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tarnet {

int32_t CSerialLink::Open(int32_t port, int32_t baud) {
    if (m_port.IsOpen()) {
        return 1;
    }
    const std::string device = platform::ComPortDevice(port);
    if (device.empty()) {
        m_lastError = ENOENT;
        return 0;
    }
    if (m_port.Open(device, {baud, platform::SerialParity::None, 1}) < 0) {
        m_lastError = m_port.LastError();
        return 0;
    }
    m_justOpened = true;
    m_baud = baud;
    return 1;
}

int32_t CSerialLink::Close() {
    if (!m_port.IsOpen()) {
        return 1;
    }
    const bool closed = m_port.Close();
    if (!closed) {
        m_lastError = m_port.LastError();
    }
    return closed ? 1 : 0;
}

int32_t CSerialLink::SetBaud(int32_t baud) {
    if (!m_port.IsOpen()) {
        m_lastError = EBADF;
        return 0;
    }
    if (!m_port.SetBaud(baud)) {
        m_lastError = m_port.LastError();
        return 0;
    }
    m_baud = baud;
    return 1;
}

int32_t CSerialLink::ReplyTimeoutSet() {
    if (m_port.IsOpen()) {
        m_justOpened = false;
    }
    return 1;
}

int CSerialLink::ByteWaitMs(int32_t replyTimeoutMs) const {
    return m_justOpened.load() ? kOpenReadTimeoutMs : std::max(replyTimeoutMs, 0);
}

bool CSerialLink::ReadByte(uint8_t& byte, int waitMs, const std::atomic<int32_t>* keepWaiting) {
    if (!m_port.IsOpen()) {
        m_lastError = EBADF;
        return false;
    }
    if (keepWaiting == nullptr) {
        return m_port.Read(&byte, 1, waitMs) == 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (keepWaiting->load()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const long got =
            m_port.Read(&byte, 1, static_cast<int>(std::clamp<long long>(left, 0, kReadSliceMs)));
        if (got != 0 || left <= 0) {
            return got == 1;
        }
    }
    return false;
}

long CSerialLink::ReadSome(std::span<uint8_t> buffer, int waitMs) {
    if (!m_port.IsOpen()) {
        m_lastError = EBADF;
        return -1;
    }
    return m_port.Read(buffer.data(), buffer.size(), std::max(waitMs, 0));
}

bool CSerialLink::InputWaiting() {
    return m_port.InputWaiting();
}

size_t CSerialLink::Write(std::span<const uint8_t> frame) {
    if (!m_port.IsOpen()) {
        m_lastError = EBADF;
        return 0;
    }
    // Ten bytes allow 11000 ms; from 599 bytes on, the cap of 600000 ms holds.
    const long long timeout = 1000 + 1000LL * static_cast<long long>(frame.size());
    const long written =
        m_port.Write(frame.data(), frame.size(), static_cast<int>(std::min(timeout, 600000LL)));
    if (written < 0) {
        m_lastError = m_port.LastError();
        return 0;
    }
    return static_cast<size_t>(written);
}

std::span<const uint8_t> CSerialLink::Collect(int byteWaitMs, const std::atomic<int32_t>* keepWaiting) {
    m_collector.Reset();
    uint8_t b;
    for (size_t read = 0; read < kCollectLimit && ReadByte(b, byteWaitMs, keepWaiting); ++read) {
        if (m_collector.Feed(b)) {
            break;
        }
    }
    return m_collector.Frame();
}

bool CSerialLink::Drain(int quietMs, int boundMs) {
    m_port.Drain();
    uint8_t stale[64];
    const platform::QuietResult result = platform::DropUntilQuiet(
        [&](int waitMs) { return m_port.Read(stale, sizeof stale, waitMs); }, quietMs, boundMs);
    m_justOpened = false;
    return result == platform::QuietResult::Quiet;
}

} // namespace tarnet
