// Clearing a request-reply line of stale input before a request. Shared by the Tarnet library's links and the
// application's own serial links; pure timing logic over a read function, no device of its own.
//
// A reply that comes after its exchange gave up must never be read as the reply to the next request. So a
// link remembers what may still be on its way (LineBacklog): after a clean exchange only input that is
// already waiting is stale; after an exchange that got no complete, checked reply, that reply may still
// arrive, and the next request waits until the line has been quiet for a whole reply time-out, dropping what
// comes.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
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

// Quiet asked of a line right after a whole, checked reply: a reply that follows it this closely (a copy that
// came first and the real reply behind it) shows that the reply taken was not the one asked for. The bus
// library's links keep this fixed drain; the reader's own serial lines take StrayQuietMs of their line.
constexpr int kStrayQuietMs = 20;

// Character times of quiet after a reply that show no copy follows it: a copy sent right behind the reply
// starts within one; three leave room for a device's pause between two writes.
constexpr int kStrayQuietCharacters = 3;
// Least quiet after a reply, whatever the line: poll() waits whole milliseconds, so 1 ms may end at once;
// 2 ms also covers the wake-up of the thread that writes the copy on a busy host.
constexpr int kLeastStrayQuietMs = 2;

// Quiet asked of a serial line right after a whole, checked reply: kStrayQuietCharacters characters of
// `bitsPerCharacter` at `baud`, rounded up, plus the `receiveLatencyMs` that the port's adapter may hold
// bytes before handing them on; never below kLeastStrayQuietMs. A line with no rate (baud 0 or less) or
// nonsense settings gets the bus library's fixed kStrayQuietMs.
constexpr int StrayQuietMs(int baud, int bitsPerCharacter, int receiveLatencyMs) {
    if (baud <= 0 || bitsPerCharacter <= 0) {
        return kStrayQuietMs;
    }
    const long long bits = static_cast<long long>(kStrayQuietCharacters) * bitsPerCharacter;
    const long long charactersMs = (bits * 1000 + baud - 1) / baud;
    const long long quiet = charactersMs + (receiveLatencyMs > 0 ? receiveLatencyMs : 0);
    return quiet < kLeastStrayQuietMs ? kLeastStrayQuietMs
           : quiet > INT_MAX          ? INT_MAX
                                      : static_cast<int>(quiet);
}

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

// What one read of a reply brought during a resynchronisation.
enum class MarkerSeen {
    Marker,     // the whole, checked reply to the marker request
    Other,      // a whole reply, or bytes, that is not the marker's: owed to an earlier request, dropped
    Nothing,    // nothing came within the wait
    LineFailed, // the line can no longer be read
};

enum class ResyncResult {
    InStep,     // the marker's reply came: every reply owed before it came first or never comes
    NoMarker,   // the marker's reply did not come within the bound
    SendFailed, // the marker request did not go out
    LineFailed, // the line failed while waiting
};

struct ResyncOutcome {
    ResyncResult result = ResyncResult::NoMarker;
    int dropped = 0; // replies or pieces dropped before the marker's reply
};

// Proves a request-reply line in step after a request got no complete, checked, matching reply. None of the
// reader protocols numbers its requests, so no wait of any length proves a line clean; a device answers in
// order, so this does: send a marker request whose reply no data reply can be mistaken for (a version or
// status query), then drop every reply until the marker's has come.
//
// `sendMarker()` sends the marker request and returns false when it did not go out. `readOne(waitMs)` waits
// at most waitMs for one reply and says what came. The whole wait ends `boundMs` after the marker was sent.
template <typename SendMarker, typename ReadOne>
ResyncOutcome Resynchronise(SendMarker&& sendMarker, ReadOne&& readOne, int boundMs) {
    using Clock = std::chrono::steady_clock;
    ResyncOutcome outcome;
    if (!sendMarker()) {
        outcome.result = ResyncResult::SendFailed;
        return outcome;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            outcome.result = ResyncResult::NoMarker;
            return outcome;
        }
        switch (readOne(static_cast<int>(left))) {
        case MarkerSeen::Marker:
            outcome.result = ResyncResult::InStep;
            return outcome;
        case MarkerSeen::Other:
            ++outcome.dropped;
            break;
        case MarkerSeen::Nothing:
            break;
        case MarkerSeen::LineFailed:
            outcome.result = ResyncResult::LineFailed;
            return outcome;
        }
    }
}

// Bound of a resynchronisation: a reply owed to an earlier request may come late by several reply time-outs
// and the marker's reply comes behind it, so the bound is three reply time-outs plus two replies of
// `maxReplyBytes` at `baud` and `marginMs`.
constexpr int ResyncBoundMs(int replyTimeoutMs, size_t maxReplyBytes, int baud, int marginMs) {
    return 3 * (replyTimeoutMs < 0 ? 0 : replyTimeoutMs) + 2 * LateReplyBoundMs(0, maxReplyBytes, baud, 0) +
           marginMs;
}

// How long a line stays in doubt after anything went wrong on it: a reply missed, repeated, refused, cut or
// garbled, or bytes where none were due. A reader may answer later requests while it still works on an
// earlier one (its host processor answers at once, its radio module finishes a tag operation later), so
// neither a quiet line nor a marker's reply proves that no reply is still owed; while the line is in doubt,
// no word is reported until its content is confirmed (a second read of the same piece that agrees with the
// first, a written word read back). An owed reply comes within the time a reader's radio takes to finish a
// tag operation and answer, a few seconds; the spell is ten seconds from the last thing that went wrong.
constexpr int kDoubtSpellMs = 10000;

// Whether a line is in doubt (see kDoubtSpellMs). Safe to use from several threads.
class LineDoubt {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineDoubt(std::chrono::milliseconds spell = std::chrono::milliseconds(kDoubtSpellMs))
        : m_spell(spell) {}

    // Something went wrong on the line: it stays in doubt for the spell from now.
    void Raise() {
        m_until = (Clock::now() + m_spell).time_since_epoch().count();
        m_raised.fetch_add(1);
    }
    bool Doubtful() const { return Clock::now().time_since_epoch().count() < m_until.load(); }
    // How often Raise was called: a caller that reads in pieces tells by it whether a doubt arose meanwhile.
    unsigned Raised() const { return m_raised.load(); }
    // A line that owes nothing: another port, or a line just opened on which no reply was ever owed.
    void Clear() { m_until = 0; }

private:
    std::chrono::milliseconds m_spell;
    std::atomic<Clock::rep> m_until{0};
    std::atomic<unsigned> m_raised{0};
};

} // namespace platform
