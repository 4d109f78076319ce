/*
 * Runs a simulated device's line on one poll loop. The factories open the descriptors, then start
 * the thread, which waits on a wake descriptor, the line and, for TCP, the listener. Received
 * bytes are read until the line is empty and passed to the handler together with an Output bound
 * to the current descriptor; rounds without input become ticks. The descriptor fields are shared
 * between the loop and Output, so a handler that hangs up changes what the loop polls next. Stop
 * sets the flag, wakes both poll and timed waits, joins the thread and only then closes the line's
 * descriptors.
 */
#include "DeviceEndpoint.h"

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Resets the field to -1, so a second call does nothing and the loop stops polling that
// descriptor.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads that drain the line rely on this: an empty line must answer EAGAIN instead of blocking the
// thread.
void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Made anew for each handler call and valid only during it, since it keeps a reference to the
// endpoint and a copy of the descriptor number. A descriptor of -1 means nobody is connected.
class DeviceEndpoint::Output : public DeviceOutput {
public:
    Output(DeviceEndpoint& endpoint, int fd) : m_endpoint(endpoint), m_fd(fd) {}

    void Write(std::span<const uint8_t> bytes) override {
        if (m_fd < 0) {
            return;
        }
        const int baud = m_endpoint.m_options.baud;
        if (baud <= 0) {
            WriteAll(bytes);
            return;
        }
        // 10 bits per byte on the line; send in slices of about a millisecond.
        const size_t perSlice = std::max<size_t>(1, static_cast<size_t>(baud) / 10000);
        // Each slice's due time is counted from this start and the total sent, so oversleeping in
        // one slice does not add up over a long reply. At 115200 baud a slice is 11 bytes, due
        // after 954 microseconds; below 20000 baud it is a single byte.
        const auto start = std::chrono::steady_clock::now();
        for (size_t sent = 0; sent < bytes.size() && !m_endpoint.m_stopping;) {
            const size_t n = std::min(perSlice, bytes.size() - sent);
            WriteAll(bytes.subspan(sent, n));
            sent += n;
            const auto due =
                start + std::chrono::microseconds(static_cast<long long>(sent) * 10'000'000 / baud);
            std::this_thread::sleep_until(due);
        }
    }

    bool Pause(std::chrono::milliseconds duration) override { return m_endpoint.WaitStop(duration); }

    void DropInput() override {
        uint8_t scratch[1024];
        while (m_fd >= 0 && ::read(m_fd, scratch, sizeof scratch) > 0) {
        }
    }

    void HangUp() override {
        if (m_fd < 0) {
            return;
        }
        if (m_endpoint.m_kind == Kind::Tcp) {
            CloseFd(m_endpoint.m_clientFd);
        } else {
            // The program's side reads end of file or an error from now on.
            CloseFd(m_endpoint.m_masterFd);
            CloseFd(m_endpoint.m_slaveFd);
        }
        // The number may be reused by another descriptor, so this object must forget it as well.
        m_fd = -1;
    }

private:
    // Sends everything unless the endpoint stops, the line fails or the other side stops reading.
    // The stall count starts again after each successful write; 99 fruitless waits of up to 10 ms,
    // about a second in a row, give up on the rest.
    void WriteAll(std::span<const uint8_t> bytes) {
        size_t done = 0;
        int stalls = 0;
        while (done < bytes.size() && !m_endpoint.m_stopping) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the whole process.
            const ssize_t n = m_endpoint.m_kind == Kind::Tcp
                                  ? ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                  : ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                m_endpoint.m_bytesOut += static_cast<uint64_t>(n);
                stalls = 0;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 100) {
                // Nobody reads the other side: give it a moment, then drop the rest.
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
                continue;
            }
            return;
        }
    }

    DeviceEndpoint& m_endpoint;
    int m_fd;
};

DeviceEndpoint::DeviceEndpoint(DeviceHandler& handler, EndpointOptions options, Kind kind)
    : m_handler(handler), m_options(options), m_kind(kind) {
    // A failure here is not reported by the constructor; both factories check the descriptor
    // before they start the thread.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

std::unique_ptr<DeviceEndpoint> DeviceEndpoint::OpenPty(DeviceHandler& handler, EndpointOptions options) {
    std::unique_ptr<DeviceEndpoint> endpoint(new DeviceEndpoint(handler, options, Kind::Pty));
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    char name[256] = {};
    if (endpoint->m_wakeFd < 0 ||
        ::openpty(&endpoint->m_masterFd, &endpoint->m_slaveFd, name, &raw, nullptr) != 0) {
        // Destroying the endpoint closes whatever was opened so far; no thread exists yet, so
        // there is nothing to join.
        return nullptr;
    }
    // Echo is on by default on a new terminal: make both sides raw before anyone writes.
    ::tcsetattr(endpoint->m_slaveFd, TCSANOW, &raw);
    ::fcntl(endpoint->m_masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(endpoint->m_slaveFd, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(endpoint->m_masterFd);
    endpoint->m_devicePath = name;
    // Started last: the thread uses the descriptors and options without a lock, so they must be
    // complete by now.
    endpoint->m_thread = std::thread(&DeviceEndpoint::Run, endpoint.get());
    return endpoint;
}

std::unique_ptr<DeviceEndpoint> DeviceEndpoint::ListenTcp(DeviceHandler& handler, uint16_t port,
                                                          EndpointOptions options) {
    std::unique_ptr<DeviceEndpoint> endpoint(new DeviceEndpoint(handler, options, Kind::Tcp));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || endpoint->m_wakeFd < 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    endpoint->m_listenFd = fd;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        return nullptr;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the socket, because with port 0 the system has chosen the number.
    endpoint->m_port = ntohs(address.sin_port);
    endpoint->m_thread = std::thread(&DeviceEndpoint::Run, endpoint.get());
    return endpoint;
}

DeviceEndpoint::~DeviceEndpoint() {
    Stop();
    CloseFd(m_wakeFd);
}

// Must be called from a thread other than the endpoint's own, because it joins that one. The wake
// descriptor stays open until the destructor, so a repeated call can still write to it.
void DeviceEndpoint::Stop() {
    {
        // Set under the mutex so that a wait which has just checked the flag cannot miss the
        // notification and sleep its full time.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Closed only after the join, since the thread may use these descriptors up to its end.
    CloseFd(m_clientFd);
    CloseFd(m_listenFd);
    CloseFd(m_masterFd);
    CloseFd(m_slaveFd);
}

// True when the full duration has passed, false when stopping cut it short.
bool DeviceEndpoint::WaitStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_stopMutex);
    return !m_stopSignal.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

void DeviceEndpoint::AwaitArrival(size_t count) {
    const int baud = m_options.baud;
    if (baud <= 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Input read back to back queues behind the earlier due time, while after an idle spell
    // counting starts from now. At 9600 baud 96 bytes take 100 ms, so two such reads in a row are
    // due 200 ms after the first.
    m_inputDue = std::max(m_inputDue, now) +
                 std::chrono::microseconds(static_cast<long long>(count) * 10'000'000 / baud);
    std::unique_lock lock(m_stopMutex);
    m_stopSignal.wait_until(lock, m_inputDue, [this] { return m_stopping.load(); });
}

void DeviceEndpoint::ServeInput(int fd) {
    uint8_t buffer[4096];
    while (!m_stopping) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            m_bytesIn += static_cast<uint64_t>(n);
            AwaitArrival(static_cast<size_t>(n));
            Output out(*this, fd);
            m_handler.OnBytes(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), out);
            if (fd != (m_kind == Kind::Pty ? m_masterFd : m_clientFd)) {
                return; // the handler hung up: the descriptor is closed and its number may be reused
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file or a real error drops a TCP client and tells the handler; an empty line just
        // returns to the poll loop.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            if (m_kind == Kind::Tcp) {
                CloseFd(m_clientFd);
                m_handler.OnPeerChanged();
            }
        }
        return;
    }
}

void DeviceEndpoint::Run() {
    // At least 1 ms: a timeout of 0 would make the loop spin, and a negative one would make poll
    // wait without limit.
    const int tick = static_cast<int>(std::max<long long>(1, m_options.tick.count()));
    while (!m_stopping) {
        std::vector<pollfd> fds = {{m_wakeFd, POLLIN, 0}};
        const int ioFd = m_kind == Kind::Pty ? m_masterFd : m_clientFd;
        if (ioFd >= 0) {
            // Placed before the listener, so input waiting from the old client is served before a
            // new client replaces it.
            fds.push_back({ioFd, POLLIN, 0});
        }
        if (m_listenFd >= 0) {
            fds.push_back({m_listenFd, POLLIN, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), tick);
        if (m_stopping) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            break;
        }
        bool gotInput = false;
        // Entry 0 is the wake descriptor, whose only message is the stop flag checked above. After
        // an interrupted poll all revents are still 0, so nothing is served.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == m_listenFd) {
                const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0) {
                    const int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    CloseFd(m_clientFd);
                    m_clientFd = client;
                    m_handler.OnPeerChanged();
                }
            } else if (m_kind == Kind::Pty && (fds[i].revents & POLLHUP) && !(fds[i].revents & POLLIN)) {
                // Cannot happen while the slave is held open; avoid spinning if it does.
                WaitStop(std::chrono::milliseconds(tick));
            } else {
                ServeInput(fds[i].fd);
                gotInput = true;
            }
        }
        if (!gotInput && !m_stopping) {
            // Looked up again, because the client may have been replaced or closed during this
            // round.
            const int fd = m_kind == Kind::Pty ? m_masterFd : m_clientFd;
            Output out(*this, fd);
            m_handler.OnTick(out);
        }
    }
}

} // namespace sim
