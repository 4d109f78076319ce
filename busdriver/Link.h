// What the exchange engine and the listener ask of a link. The serial, TCP and radio links answer it, each
// over its own platform calls; the engine and the listener never ask which kind of link they hold.
//
// A collected frame lies in a buffer that the link owns and stays valid until the link collects again. Every
// wait of a link is bounded: a collection ends within the link's reply wait whatever the peer sends.
#pragma once

#include "FrameCodec.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace tarnet {

// How long to wait for a quiet line before a request.
struct QuietWait {
    int quietMs; // nothing may have come for this long (0: drop only what is waiting)
    int boundMs; // input still arriving this long after the start: the line is busy
};

class ILink {
public:
    virtual ~ILink() = default;

    // A port that the host closed: requests fail as on a closed link.
    virtual bool PortClosed() const { return false; }
    // The wait for quiet before a request after a clean exchange.
    virtual int CleanQuietMs() const { return 0; }
    // The line rate, for the time a late reply of full length takes; 0 when the link has none of its own.
    virtual int32_t LineBaud() const { return 0; }

    // Drops stale input (and what the link kept of earlier frames) until the line has been quiet as `wait`
    // says. False when input never stopped.
    virtual bool DropStaleInput(QuietWait wait) = 0;
    // True when the whole frame went out.
    virtual bool Send(std::span<const uint8_t> frame) = 0;
    // The reply to a request: the frame up to its end byte, or what came until the wait ran out. The caller
    // owns the reply time-out and hands it to every collection; a link whose waits are its own (TCP, radio)
    // passes it by.
    virtual std::span<const uint8_t> CollectReply(int32_t replyTimeoutMs) = 0;
    // A frame that a reader sent on its own, with the reply time-out as for a reply; ends early once
    // `running` is clear. Bytes after the frame are kept for the next one.
    virtual std::span<const uint8_t> CollectMessage(const std::atomic<int32_t>& running,
                                                    int32_t replyTimeoutMs) = 0;
    // Whether received bytes wait to be collected.
    virtual bool InputPending() = 0;
    // Forgets bytes kept after the end of an earlier frame.
    virtual void ForgetPendingInput() {}
    // Bytes kept after the end of an earlier frame first; otherwise waits at most `waitMs` for input and
    // takes what has arrived, up to the buffer's size. The count; 0 when nothing came, negative when the line
    // can no longer be read.
    virtual long ReadSome(std::span<uint8_t> buffer, int waitMs) = 0;
    // 1 when the link was closed (or nothing was open), else 0. Safe while another thread waits on the link.
    virtual int32_t Close() = 0;
};

// Moves bytes from the front of `pending` into the collector, up to and including the first end byte.
void FeedPendingInput(FrameCollector& collector, Bytes& pending);

// Frames read from any link in waits of the caller's choosing, whatever the link's own reply waits: the
// exchange engine's view of a line while it proves it in step. A start byte starts a frame again; bytes read
// past the end of a frame stay for the next one. Attach before each use: it forgets bytes of earlier uses.
class CFrameReader {
public:
    enum class Got { Frame, Nothing, LineFailed };

    void Attach(ILink& link);
    // The next frame up to its end byte within `waitMs`, in Frame(). Nothing when the wait ran out first.
    Got NextFrame(int waitMs);
    // True when the start of a frame (a preamble or start byte) comes within `waitMs`; it stays for
    // NextFrame. Bytes before it are noise that no frame starts with, and are dropped.
    bool FrameStartsWithin(int waitMs);
    // The last frame of NextFrame (empty when it overflowed).
    std::span<const uint8_t> Frame() const { return m_collector.Frame(); }

private:
    // Reads more bytes into the emptied buffer within `waitMs`: the count, 0 or negative as ReadSome.
    long Fill(int waitMs);

    ILink* m_link = nullptr;
    FrameCollector m_collector{FrameCollector::Mode::Restart};
    uint8_t m_bytes[kMaxFrameLength + 1];
    size_t m_next = 0;
    size_t m_count = 0;
};

} // namespace tarnet
