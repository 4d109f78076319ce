#include "NetLink.h"

#include "QuietLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sched.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnet {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of 10 ms of one short chunk read while listening, and how many of them make up the full chunk wait.
constexpr int kChunkSliceRounds = 5;
constexpr int kChunkSlices = CNetLink::kChunkWaitRounds / kChunkSliceRounds;

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool ResolveIpv4(const char* host, in_addr& address) {
    if (::inet_pton(AF_INET, host, &address) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

CNetLink::~CNetLink() {
    Close();
}

int CNetLink::Acquire() {
    std::lock_guard hold(m_mutex);
    if (m_socket < 0 || m_closing) {
        return -1;
    }
    ++m_users;
    return m_socket;
}

void CNetLink::Release() {
    std::lock_guard hold(m_mutex);
    if (--m_users == 0) {
        m_released.notify_all();
    }
}

// Holds the socket for one send or read; Fd() is -1 when there is none.
class CNetLink::Use {
public:
    explicit Use(CNetLink& link) : m_link(link), m_fd(link.Acquire()) {}
    ~Use() {
        if (m_fd >= 0) {
            m_link.Release();
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int Fd() const { return m_fd; }

private:
    CNetLink& m_link;
    int m_fd;
};

bool CNetLink::Connected() const {
    std::lock_guard hold(m_mutex);
    return m_socket >= 0 && !m_closing;
}

int32_t CNetLink::Connect(const char* host, int32_t port) {
    if (Connected() || host == nullptr || port < 0 || port > 65535) {
        return 0;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (!ResolveIpv4(host, peer.sin_addr)) {
        return 0;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return 0;
    }
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&p, 1, kConnectTimeoutMs) > 0 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (connected) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard hold(m_mutex);
        // Another thread may have connected meanwhile: the first connection stays.
        if (m_socket < 0) {
            m_socket = fd;
            return 1;
        }
    }
    ::close(fd);
    return 0;
}

int32_t CNetLink::Close() {
    std::unique_lock hold(m_mutex);
    if (m_socket < 0 || m_closing) {
        return 0;
    }
    m_closing = true;
    // Ends a wait for input or for room in another thread at once; the descriptor stays ours until it lets
    // go.
    ::shutdown(m_socket, SHUT_RDWR);
    m_released.wait(hold, [this] { return m_users == 0; });
    const bool closed = ::close(m_socket) == 0;
    m_socket = -1;
    m_closing = false;
    return closed ? 1 : 0;
}

bool CNetLink::DropStaleInput(QuietWait wait, int32_t) {
    const Use use(*this);
    if (use.Fd() < 0) {
        return true;
    }
    uint8_t scratch[1023];
    const auto readSome = [&](int waitMs) -> long {
        if (!Readable(use.Fd(), waitMs)) {
            return 0;
        }
        const ssize_t n = ::recv(use.Fd(), scratch, sizeof scratch, 0);
        return n > 0 ? static_cast<long>(n) : -1;
    };
    return platform::DropUntilQuiet(readSome, wait.quietMs, wait.boundMs) == platform::QuietResult::Quiet;
}

bool CNetLink::Send(std::span<const uint8_t> frame) {
    const Use use(*this);
    if (use.Fd() < 0) {
        return frame.empty();
    }
    size_t sent = 0;
    int stalls = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(use.Fd(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= 100) {
            pollfd p{use.Fd(), POLLOUT, 0};
            ::poll(&p, 1, kRoundMs);
            continue;
        }
        break;
    }
    return sent == frame.size();
}

size_t CNetLink::ReadChunk(Bytes& buffer, int waitRounds) {
    const Use use(*this);
    if (use.Fd() < 0) {
        return 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * std::max(waitRounds, 0);
    bool readable = false;
    for (int round = 0; round < waitRounds && !readable; ++round) {
        readable = Readable(use.Fd(), kRoundMs);
        if (!readable) {
            ::sched_yield();
        }
    }
    if (!readable) {
        return 0;
    }
    size_t collected = 0;
    uint8_t piece[1023];
    do {
        const ssize_t n = ::recv(use.Fd(), piece, sizeof piece, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        buffer.insert(buffer.end(), piece, piece + n);
        collected += static_cast<size_t>(n);
    } while (collected < 1024 && Clock::now() < deadline && Readable(use.Fd(), kRoundMs));
    return collected;
}

std::span<const uint8_t> CNetLink::CollectReply() {
    m_collector.Reset();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * kChunkWaitRounds;
    while (!m_collector.Complete() && !m_collector.Overflowed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int rounds = static_cast<int>(left.count() / kRoundMs);
        m_chunk.clear();
        if (rounds <= 0 || ReadChunk(m_chunk, rounds) == 0) {
            break;
        }
        for (uint8_t b : m_chunk) {
            if (m_collector.Feed(b)) {
                break; // bytes after the end byte are dropped
            }
        }
    }
    return m_collector.Frame();
}

std::span<const uint8_t> CNetLink::CollectMessage(const std::atomic<int32_t>& running) {
    m_collector.Reset();
    while (!m_collector.Complete()) {
        if (m_pending.empty() && !ReadChunkWhileRunning(running)) {
            break;
        }
        FeedPendingInput(m_collector, m_pending);
    }
    return m_collector.Frame();
}

bool CNetLink::ReadChunkWhileRunning(const std::atomic<int32_t>& running) {
    for (int slice = 0; slice < kChunkSlices && running.load(); ++slice) {
        const size_t before = m_pending.size();
        if (ReadChunk(m_pending, kChunkSliceRounds) > 0) {
            return true;
        }
        m_pending.resize(before); // bytes of a failed read do not count
    }
    return false;
}

} // namespace tarnet
