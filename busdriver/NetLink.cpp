#include "NetLink.h"

#include "QuietLine.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarnet {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of 10 ms of one short chunk read while listening, and how many of them make up the full chunk wait.
constexpr int kChunkSliceRounds = 5;
constexpr int kChunkSlices = CNetLink::kChunkWaitRounds / kChunkSliceRounds;

} // namespace

CNetLink::~CNetLink() {
    Close();
}

platform::SocketHandle CNetLink::Acquire() {
    std::lock_guard hold(m_mutex);
    if (m_socket == platform::kNoSocket || m_closing) {
        return platform::kNoSocket;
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

// Holds the socket for one send or read; Socket() is kNoSocket when there is none.
class CNetLink::Use {
public:
    explicit Use(CNetLink& link) : m_link(link), m_socket(link.Acquire()) {}
    ~Use() {
        if (Held()) {
            m_link.Release();
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    bool Held() const { return m_socket != platform::kNoSocket; }
    platform::SocketHandle Socket() const { return m_socket; }

private:
    CNetLink& m_link;
    platform::SocketHandle m_socket;
};

bool CNetLink::Connected() const {
    std::lock_guard hold(m_mutex);
    return m_socket != platform::kNoSocket && !m_closing;
}

int32_t CNetLink::Connect(const char* host, int32_t port) {
    uint32_t address = 0;
    if (Connected() || host == nullptr || port < 0 || port > 65535 || !platform::SocketsStarted() ||
        !platform::ResolveIpv4(host, address)) {
        return 0;
    }
    const platform::SocketHandle socket =
        platform::ConnectTcp(address, static_cast<uint16_t>(port), kConnectTimeoutMs);
    if (socket == platform::kNoSocket) {
        return 0;
    }
    {
        std::lock_guard hold(m_mutex);
        // Another thread may have connected meanwhile: the first connection stays.
        if (m_socket == platform::kNoSocket) {
            m_socket = socket;
            return 1;
        }
    }
    platform::CloseSocket(socket);
    return 0;
}

int32_t CNetLink::Close() {
    std::unique_lock hold(m_mutex);
    if (m_socket == platform::kNoSocket || m_closing) {
        return 0;
    }
    m_closing = true;
    // Ends a wait for input or for room in another thread at once; the socket stays ours until it lets go.
    platform::ShutdownSocket(m_socket);
    m_released.wait(hold, [this] { return m_users == 0; });
    const bool closed = platform::CloseSocket(m_socket);
    m_socket = platform::kNoSocket;
    m_closing = false;
    return closed ? 1 : 0;
}

bool CNetLink::DropStaleInput(QuietWait wait) {
    const Use use(*this);
    if (!use.Held()) {
        return true;
    }
    uint8_t scratch[kChunkPiece];
    const auto readSome = [&](int waitMs) -> long {
        if (!platform::WaitReadable(use.Socket(), waitMs)) {
            return 0;
        }
        const long n = platform::ReceiveSome(use.Socket(), scratch, sizeof scratch);
        return n > 0 ? n : -1;
    };
    return platform::DropUntilQuiet(readSome, wait.quietMs, wait.boundMs) == platform::QuietResult::Quiet;
}

bool CNetLink::Send(std::span<const uint8_t> frame) {
    const Use use(*this);
    if (!use.Held()) {
        return frame.empty();
    }
    size_t sent = 0;
    int stalls = 0;
    while (sent < frame.size()) {
        const long n = platform::SendSome(use.Socket(), frame.data() + sent, frame.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 && ++stalls <= 100) {
            platform::WaitWritable(use.Socket(), kRoundMs);
            continue;
        }
        break;
    }
    return sent == frame.size();
}

size_t CNetLink::ReadChunk(Bytes& buffer, int waitRounds) {
    const Use use(*this);
    if (!use.Held()) {
        return 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * std::max(waitRounds, 0);
    bool readable = false;
    // The rounds are bounded by the clock too: under load each takes longer than kRoundMs, and a count alone
    // would stretch the wait.
    for (int round = 0; round < waitRounds && !readable && Clock::now() < deadline; ++round) {
        readable = platform::WaitReadable(use.Socket(), kRoundMs);
        if (!readable) {
            std::this_thread::yield();
        }
    }
    if (!readable) {
        return 0;
    }
    size_t collected = 0;
    uint8_t piece[kChunkPiece];
    do {
        const long n = platform::ReceiveSome(use.Socket(), piece, sizeof piece);
        if (n == 0) {
            continue; // nothing after all: wait again while the chunk's time lasts
        }
        if (n < 0) {
            return 0;
        }
        buffer.insert(buffer.end(), piece, piece + n);
        collected += static_cast<size_t>(n);
    } while (collected < kChunkTarget && Clock::now() < deadline &&
             platform::WaitReadable(use.Socket(), kRoundMs));
    return collected;
}

std::span<const uint8_t> CNetLink::CollectReply(int32_t) {
    m_collector.Reset();
    FeedPendingInput(m_collector, m_pending);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRoundMs) * kChunkWaitRounds;
    while (!m_collector.Complete() && !m_collector.Overflowed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int rounds = static_cast<int>(left.count() / kRoundMs);
        m_chunk.clear();
        if (rounds <= 0 || ReadChunk(m_chunk, rounds) == 0) {
            break;
        }
        m_pending.assign(m_chunk.begin(), m_chunk.end());
        FeedPendingInput(m_collector, m_pending);
    }
    return m_collector.Frame();
}

long CNetLink::ReadSome(std::span<uint8_t> buffer, int waitMs) {
    if (!m_pending.empty()) {
        const size_t n = std::min(buffer.size(), m_pending.size());
        std::copy_n(m_pending.begin(), n, buffer.begin());
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
        return static_cast<long>(n);
    }
    const Use use(*this);
    if (!use.Held()) {
        return -1;
    }
    if (!platform::WaitReadable(use.Socket(), std::max(waitMs, 0))) {
        return 0;
    }
    const long n = platform::ReceiveSome(use.Socket(), buffer.data(), buffer.size());
    return n < 0 ? -1 : n;
}

std::span<const uint8_t> CNetLink::CollectMessage(const std::atomic<int32_t>& running, int32_t) {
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
