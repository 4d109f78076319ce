// Result codes of the reader object. Operations return 0 for success and a negative code for a failure; a
// serial reply that failed an operation's test may leave its byte count. The bus library's codes pass through
// unchanged and are named by the library (Tarnet.h); a FEIG or CAEN library result passes through as the
// library gave it. The codes below are the reader's own, each with one meaning. The serial port's open
// results (platform::ComPort) are kept apart from them: they go no further than the returns of the link
// opens and the scan step that called one.
#pragma once

#include <cstdint>

#include "Tarnet.h"

namespace reader {

// The reader refused: a METRATEC error reply, or a CAEN inventory that succeeded without finding a tag.
constexpr int32_t kResultErrorReply = -1;
// The reader did not answer the connection: the port's settings could not be applied, the bus library could
// not open its port, or the CAEN reader did not answer its connect.
constexpr int32_t kResultPowerOff = -2;
// A serial exchange received nothing in time (the bus library's code for the same).
constexpr int32_t kResultNoReply = QRD_E_NOREPLY;
// A word address or bank that a bus library block address cannot carry (the library's code for it).
constexpr int32_t kResultBadArgument = QRD_E_TAG_ARGUMENT;
// A FEIG call given a reply buffer smaller than the library may fill: nothing was called.
constexpr int32_t kResultBufferTooSmall = -4001;
// A FEIG command succeeded without the data that its request asks for.
constexpr int32_t kResultShortReply = -4002;
// No reader is connected: nothing was sent.
constexpr int32_t kResultNotConnected = -5001;
// The connected reader has no command for this operation: nothing was sent.
constexpr int32_t kResultNotSupported = -5002;
// The reader's library, or the function this operation needs, is not installed: nothing was called.
constexpr int32_t kResultMissingFunction = -5003;
// A reply came but failed its check (checksum, block check byte, framing, or fewer data than announced).
constexpr int32_t kResultBadReply = -5004;
// Input did not stop long enough to send a request on a quiet line.
constexpr int32_t kResultLineBusy = -5005;
// The line owed a reply and the request sent to prove it in step got no answer in time: nothing was sent, and
// the line stays owed.
constexpr int32_t kResultOutOfStep = -5006;
// On a line in doubt, reads of the same words or text never agreed twice in a row: none of them is reported.
constexpr int32_t kResultUnconfirmed = -5007;

// A short console text for a reader code ("no reader connected"); nullptr for codes of the libraries.
constexpr const char* ReaderResultText(int32_t result) {
    switch (result) {
    case kResultErrorReply:
        return "error reply";
    case kResultNoReply:
        return "no reply";
    case kResultBufferTooSmall:
        return "reply buffer too small";
    case kResultShortReply:
        return "reply without the data asked for";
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
    case kResultOutOfStep:
        return "line out of step: no answer to the marker request";
    case kResultUnconfirmed:
        return "reads of the same words disagreed";
    default:
        return nullptr;
    }
}

} // namespace reader
