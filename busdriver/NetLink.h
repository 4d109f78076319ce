// TCP transport of the bus: one IPv4 stream connection to a reader or a serial-to-network converter.
#pragma once

#include "FrameCodec.h"

#include <cstdint>
#include <span>

namespace tarnet {

class CNetLink {
public:
    // Gives up on a peer that does not accept the connection within this time.
    static constexpr int kConnectTimeoutMs = 5000;

    ~CNetLink();
    // 1 when connected, 0 when already connected, without a host, or on failure. The host is a dotted IPv4
    // address or a name resolved to its first IPv4 address.
    int32_t Connect(const char* host, int32_t port);
    // 1 when the socket was closed, else 0.
    int32_t Close();
    bool Connected() const { return m_connected; }
    // Reads and drops input until nothing has come for `quietMs` (0: drops what is already there). False when
    // input still arrives `boundMs` after the start. A closed or failed connection counts as quiet.
    bool DropUntilQuiet(int quietMs, int boundMs);
    // Bytes the system accepted (never raises SIGPIPE).
    size_t Send(std::span<const uint8_t> frame);
    // Rounds of 10 ms that a chunk read waits for input at most (about 10 s).
    static constexpr int kChunkWaitRounds = 1000;

    // Waits up to `waitRounds` rounds of 10 ms for input, then appends what arrives in bursts no more than
    // 10 ms apart, stopping once 1024 bytes or more are in. The number of bytes appended; 0 when nothing
    // came or the peer closed or failed (the bytes appended stay in `buffer` then, but do not count).
    size_t ReadChunk(Bytes& buffer, int waitRounds = kChunkWaitRounds);

private:
    bool m_connected = false;
    int m_socket = -1;
};

} // namespace tarnet
