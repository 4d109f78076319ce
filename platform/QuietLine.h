// Clearing a request-reply line of stale input before a request. Shared by the Tarnet library's links and the
// application's own serial links; pure timing logic over a read function, no device of its own.
//
// A reply that comes after its exchange gave up must never be read as the reply to the next request. So a
// link remembers what may still be on its way (LineBacklog): after a clean exchange only input that is
// already waiting is stale; after an exchange that got no complete, checked reply, that reply may still
// arrive, and the next request waits until the line has been quiet for a whole reply time-out, dropping what
// comes.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

// What may still arrive on a link from earlier traffic.
enum class LineBacklog {
    Unknown,   // just opened, or a request did not go out: whatever is waiting is stale
    Clean,     // the last exchange ended with a complete, checked reply
    LateReply, // the last request got no complete, checked reply: it may still be on its way
};

// How long input may go on beyond what a quiet line allows before the line counts as busy.
constexpr int kBusyLineLimitMs = 300;

enum class QuietResult {
    Quiet, // nothing came for the quiet period (or the line can no longer be read)
    Busy,  // input was still arriving when the bound ran out: the line never fell quiet
};

// Reads and drops input until nothing has come for `quietMs` (0: until nothing is waiting). Busy when a read
// still brings input `boundMs` after the start. `readSome(waitMs)` waits at most waitMs for input, drops what
// came and returns its count: 0 when nothing came, negative when the line failed (nothing more can be read
// from it, so the wait ends as quiet and the request that follows finds the failure).
template <typename ReadSome> QuietResult DropUntilQuiet(ReadSome&& readSome, int quietMs, int boundMs) {
    using Clock = std::chrono::steady_clock;
    const auto bound = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        if (readSome(quietMs < 0 ? 0 : quietMs) <= 0) {
            return QuietResult::Quiet;
        }
        if (Clock::now() > bound) {
            return QuietResult::Busy;
        }
    }
}

// Bound of a wait for quiet after a missed reply: the quiet period, plus the time that a late reply of
// `maxReplyBytes` takes at `baud` (10 bits per byte; baud 0 when the link has no line rate of its own), plus
// `marginMs`. A late reply that starts while the line is still quiet then always ends within the bound.
constexpr int LateReplyBoundMs(int quietMs, size_t maxReplyBytes, int baud, int marginMs) {
    const long long frameMs =
        baud > 0 ? (static_cast<long long>(maxReplyBytes) * 10000 + baud - 1) / baud : 0;
    return static_cast<int>((quietMs < 0 ? 0 : quietMs) + frameMs + marginMs);
}

} // namespace platform
