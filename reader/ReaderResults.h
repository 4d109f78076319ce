// Result codes of the reader object's own making. Operations return 0 for success; a failure is a negative
// code: the bus library's own codes pass through unchanged (Tarnet.h), a FEIG or CAEN library result passes
// through as the library gave it, and the reader adds the codes below. Each code means one thing.
#pragma once

#include <cstdint>

namespace reader {

// A METRATEC reader answered with one of its error replies.
constexpr int32_t kResultErrorReply = -1;
// A serial exchange received nothing in time (the same value as the bus library's "no reply").
constexpr int32_t kResultNoReply = -1004;
// No reader is connected: nothing was sent.
constexpr int32_t kResultNotConnected = -5001;
// The connected reader has no command for this operation: nothing was sent.
constexpr int32_t kResultNotSupported = -5002;
// The reader's library lacks the function this operation needs: nothing was called.
constexpr int32_t kResultMissingFunction = -5003;
// A reply came but failed its check (checksum, block check byte, framing, or fewer data than announced).
constexpr int32_t kResultBadReply = -5004;
// Input did not stop long enough to send a request on a quiet line.
constexpr int32_t kResultLineBusy = -5005;

// A short console text for a reader code ("no reader connected"); nullptr for codes not listed here.
constexpr const char* ReaderResultText(int32_t result) {
    switch (result) {
    case kResultErrorReply:
        return "error reply";
    case kResultNoReply:
        return "no reply";
    case kResultNotConnected:
        return "no reader connected";
    case kResultNotSupported:
        return "not supported by this reader";
    case kResultMissingFunction:
        return "function missing in the reader library";
    case kResultBadReply:
        return "reply failed its check";
    case kResultLineBusy:
        return "line busy";
    default:
        return nullptr;
    }
}

} // namespace reader
