// The TCP link over Winsock: the same waits and results as on POSIX sockets (NetLink.h). Winsock is started
// once per process, asking for version 2.0 or later. Socket handles are kept in the link's int field: a
// handle that does not fit is refused at connect, never truncated.
#include "NetLink.h"

#include "QuietLine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tarnet {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of 10 ms of one short chunk read while listening, and how many of them make up the full chunk wait.
constexpr int kChunkSliceRounds = 5;
// Integer division rounds the full chunk wait down to whole slices.
constexpr int kChunkSlices = CNetLink::kChunkWaitRounds / kChunkSliceRounds;

// Goes through unsigned int so that the handle is not sign-extended on 64-bit Windows. The value
// -1 would not come out as INVALID_SOCKET there, so callers test for a negative handle first.
SOCKET AsSocket(int handle) {
    return static_cast<SOCKET>(static_cast<unsigned int>(handle));
}

// Concurrent first callers wait inside call_once until startup has finished. The result is kept
// for the process, so a failed start is not tried again.
bool WinsockStarted() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 0), &data) == 0;
    });
    return started;
}

// Waits up to timeoutMs until the socket can be read (or written, with `write`).
bool Ready(SOCKET s, int timeoutMs, bool write = false) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Winsock reports a failed non-blocking connect in the exception set, not in the write set.
    // Watching it ends the wait at once instead of after the whole timeout, and the final FD_ISSET
    // then yields false.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &wait);
    return ready > 0 && FD_ISSET(s, &set);
}

// True also when the peer has closed the connection; the following recv then returns 0.
bool Readable(SOCKET s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &wait) > 0;
}

bool ResolveIpv4(const char* host, in_addr& address) {
    // A dotted address is taken directly, without a name lookup.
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
    // The AF_INET hint makes this cast valid. Only the first address found is used, and it is
    // copied before the list is freed.
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// A non-blocking connection to `peer` within timeoutMs; INVALID_SOCKET on failure.
SOCKET ConnectWithin(const sockaddr_in& peer, int timeoutMs) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    // The socket stays non-blocking for its whole life, so later sends and reads must also handle
    // WSAEWOULDBLOCK.
    u_long nonBlocking = 1;
    bool connected = ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
    if (connected && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        int error = 0;
        int length = sizeof error;
        // WSAEWOULDBLOCK means the connection is under way. Once the socket is writable, SO_ERROR
        // tells whether the attempt really succeeded.
        connected = ::WSAGetLastError() == WSAEWOULDBLOCK && Ready(s, timeoutMs, true) &&
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
                    error == 0;
    }
    if (!connected) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    // Small frames go out at once instead of being held back to be joined with later data.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

bool Interrupted(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

} // namespace

// Waits, through Close(), for sends and reads still running in other threads.
CNetLink::~CNetLink() {
    Close();
}

// Refusing new users while closing means the count can only fall, so the wait in Close() can end.
// A result of -1 was not counted and must not be released.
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
    // The last user out wakes Close(), which may be waiting to close the handle.
    if (--m_users == 0) {
        m_released.notify_all();
    }
}

// Holds the socket for one send or read; Fd() is -1 when there is none.
class CNetLink::Use {
public:
    // Acquires on construction and releases on destruction, so every return path of a send or read
    // gives the socket back.
    explicit Use(CNetLink& link) : m_link(link), m_fd(link.Acquire()) {}
    ~Use() {
        if (m_fd >= 0) {
            m_link.Release();
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int Fd() const { return m_fd; }
    SOCKET Socket() const { return AsSocket(m_fd); }

private:
    CNetLink& m_link;
    int m_fd;
};

// Turns false as soon as Close() begins, although the handle is still open then.
bool CNetLink::Connected() const {
    std::lock_guard hold(m_mutex);
    return m_socket >= 0 && !m_closing;
}

int32_t CNetLink::Connect(const char* host, int32_t port) {
    if (Connected() || host == nullptr || port < 0 || port > 65535 || !WinsockStarted()) {
        return 0;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    if (!ResolveIpv4(host, peer.sin_addr)) {
        return 0;
    }
    const SOCKET s = ConnectWithin(peer, kConnectTimeoutMs);
    if (s == INVALID_SOCKET) {
        return 0;
    }
    // Connecting is done without the mutex, so other threads are not held up by it. A connection
    // that cannot be stored falls through to closesocket.
    if (s <= static_cast<SOCKET>(INT_MAX)) {
        std::lock_guard hold(m_mutex);
        // Another thread may have connected meanwhile: the first connection stays.
        if (m_socket < 0) {
            m_socket = static_cast<int>(s);
            return 1;
        }
    }
    ::closesocket(s);
    return 0;
}

// Returns 0 when there is no connection or another thread is already closing it; that second
// caller does not wait.
int32_t CNetLink::Close() {
    std::unique_lock hold(m_mutex);
    if (m_socket < 0 || m_closing) {
        return 0;
    }
    m_closing = true;
    // Ends a wait for input or for room in another thread at once; the handle stays ours until it lets go.
    ::shutdown(AsSocket(m_socket), SD_BOTH);
    // The wait gives up the mutex so that Release() can run. Closing the handle earlier would let
    // Windows reuse its number while another thread still reads from it.
    m_released.wait(hold, [this] { return m_users == 0; });
    const bool closed = ::closesocket(AsSocket(m_socket)) == 0;
    m_socket = -1;
    m_closing = false;
    return closed ? 1 : 0;
}

// Without a connection there is nothing to drop, which counts as success.
bool CNetLink::DropStaleInput(QuietWait wait, int32_t) {
    const Use use(*this);
    if (use.Fd() < 0) {
        return true;
    }
    char scratch[1023];
    // Gives the number of bytes dropped, 0 for silence within waitMs, or -1 when the connection
    // ended or failed.
    const auto readSome = [&](int waitMs) -> long {
        if (!Readable(use.Socket(), waitMs)) {
            return 0;
        }
        const int n = ::recv(use.Socket(), scratch, sizeof scratch, 0);
        return n > 0 ? static_cast<long>(n) : -1;
    };
    return platform::DropUntilQuiet(readSome, wait.quietMs, wait.boundMs) == platform::QuietResult::Quiet;
}

bool CNetLink::Send(std::span<const uint8_t> frame) {
    const Use use(*this);
    // Without a connection only an empty frame counts as sent.
    if (use.Fd() < 0) {
        return frame.empty();
    }
    size_t sent = 0;
    int stalls = 0;
    while (sent < frame.size()) {
        const int piece = static_cast<int>(std::min<size_t>(frame.size() - sent, INT_MAX));
        const int n = ::send(use.Socket(), reinterpret_cast<const char*>(frame.data() + sent), piece, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // Stalls are counted over the whole frame and not reset by progress, so a slow peer cannot
        // hold the call indefinitely. After 100 of them the next one ends the send.
        if (n < 0 && Interrupted(::WSAGetLastError()) && ++stalls <= 100) {
            Ready(use.Socket(), kRoundMs, true);
            continue;
        }
        break;
    }
    // A frame sent only in part counts as a failure.
    return sent == frame.size();
}

// Waits up to waitRounds for the first byte, then gathers until a silent round, the deadline or
// the size limit. Bytes are appended to buffer. With waitRounds of 0 or less the socket is not
// looked at.
size_t CNetLink::ReadChunk(Bytes& buffer, int waitRounds) {
    const Use use(*this);
    if (use.Fd() < 0) {
        return 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * std::max(waitRounds, 0);
    bool readable = false;
    for (int round = 0; round < waitRounds && !readable; ++round) {
        readable = Readable(use.Socket(), kRoundMs);
        if (!readable) {
            std::this_thread::yield();
        }
    }
    if (!readable) {
        return 0;
    }
    size_t collected = 0;
    char piece[1023];
    do {
        const int n = ::recv(use.Socket(), piece, sizeof piece, 0);
        // In a do-while loop, continue jumps to the condition, so the deadline still applies.
        if (n < 0 && Interrupted(::WSAGetLastError())) {
            continue;
        }
        // An ended or failed connection gives 0 even when earlier passes have already appended
        // bytes; the caller must discard those.
        if (n <= 0) {
            return 0;
        }
        // The limit is checked between reads, so one call can exceed it: after 1023 bytes another
        // read of up to 1023 is allowed, 2046 in all.
        buffer.insert(buffer.end(), piece, piece + n);
        collected += static_cast<size_t>(n);
    } while (collected < 1024 && Clock::now() < deadline && Readable(use.Socket(), kRoundMs));
    return collected;
}

std::span<const uint8_t> CNetLink::CollectReply() {
    m_collector.Reset();
    // One deadline covers the whole reply, so a reply arriving in many pieces does not extend the
    // wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * kChunkWaitRounds;
    while (!m_collector.Complete() && !m_collector.Overflowed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Rounded down to whole rounds: with 10 ms rounds, 37 ms left gives 3, and 7 ms gives 0
        // and ends the wait.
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
        // Input kept in m_pending from an earlier call is used before the socket is read again.
        if (m_pending.empty() && !ReadChunkWhileRunning(running)) {
            break;
        }
        FeedPendingInput(m_collector, m_pending);
    }
    return m_collector.Frame();
}

bool CNetLink::ReadChunkWhileRunning(const std::atomic<int32_t>& running) {
    // The flag is checked before each slice, so clearing it ends a silent wait after at most about
    // one slice.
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
