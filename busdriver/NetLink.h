// TCP transport of the bus: one IPv4 stream connection to a reader or a serial-to-network converter.
//
// A host may close the connection from another thread while an exchange or the listener reads it: Close shuts
// the socket down, which ends every wait on it at once, and closes it only after the last reader or writer
// has let go of it, so that no read ever lands on a socket number the system has handed out again.
#pragma once

#include "FrameCodec.h"
#include "Link.h"
#include "TcpSocket.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace tarnet {

class CNetLink final : public ILink {
public:
    // Gives up on a peer that does not accept the connection within this time.
    static constexpr int kConnectTimeoutMs = 5000;

    ~CNetLink() override;
    // 1 when connected, 0 when already connected, without a host, or on failure. The host is a dotted IPv4
    // address or a name resolved to its first IPv4 address.
    int32_t Connect(const char* host, int32_t port);
    // 1 when the socket was closed, else 0. Safe while another thread sends or reads.
    int32_t Close() override;
    bool Connected() const;

    // The link's part in an exchange and in listening (Link.h). A closed or failed connection counts as
    // quiet; sending never raises SIGPIPE. A reply gets the wait of one chunk read, however the peer spreads
    // its bytes. Bytes after the end byte of a reply or a message are kept: after a reply they are what came
    // right behind it, which the exchange looks at before it takes the reply.
    bool DropStaleInput(QuietWait wait) override;
    bool Send(std::span<const uint8_t> frame) override;
    std::span<const uint8_t> CollectReply(int32_t replyTimeoutMs) override;
    std::span<const uint8_t> CollectMessage(const std::atomic<int32_t>& running,
                                            int32_t replyTimeoutMs) override;
    bool InputPending() override { return !m_pending.empty(); }
    void ForgetPendingInput() override { m_pending.clear(); }
    long ReadSome(std::span<uint8_t> buffer, int waitMs) override;

    // Rounds of kRoundMs that a chunk read waits for input at most (about 10 s).
    static constexpr int kRoundMs = 10;
    static constexpr int kChunkWaitRounds = 1000;
    // A chunk stops growing once this many bytes are in; one more read of kChunkPiece bytes may follow.
    static constexpr size_t kChunkTarget = 1024;
    static constexpr size_t kChunkPiece = 1023;

    // Waits up to `waitRounds` rounds of 10 ms for input, then appends what arrives in bursts no more than
    // 10 ms apart, stopping once 1024 bytes or more are in or when the rounds are used up, so that a peer
    // trickling bytes cannot stretch one chunk. The number of bytes appended; 0 when nothing came or the
    // peer closed or failed (the bytes appended stay in `buffer` then, but do not count).
    size_t ReadChunk(Bytes& buffer, int waitRounds = kChunkWaitRounds);

private:
    class Use;
    // A chunk with the full wait of a chunk read, taken in short reads so that a clear `running` is seen at
    // once.
    bool ReadChunkWhileRunning(const std::atomic<int32_t>& running);
    // The socket for one send or read, or kNoSocket when there is none or it is being closed; Release lets
    // go.
    platform::SocketHandle Acquire();
    void Release();

    mutable std::mutex m_mutex; // guards the fields below
    std::condition_variable m_released;
    platform::SocketHandle m_socket = platform::kNoSocket;
    int m_users = 0;        // sends and reads under way
    bool m_closing = false; // Close waits for the users to let go
    FrameCollector m_collector{FrameCollector::Mode::Stream};
    // Room for the largest chunk, taken once: reading a reply never allocates.
    Bytes m_chunk = [] {
        Bytes room;
        room.reserve(kChunkTarget + kChunkPiece);
        return room;
    }();
    // Bytes received after the end of the last frame; room for a chunk taken once.
    Bytes m_pending = [] {
        Bytes room;
        room.reserve(kChunkTarget + kChunkPiece);
        return room;
    }();
};

} // namespace tarnet
