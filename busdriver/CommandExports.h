// What every command export shares: the failure families, the argument rule, the status rule, and the reply
// rule that keeps replies matched to their requests and writes inside the caller's records.
#pragma once

#include "BusLink.h"
#include "Tarnet.h"
#include "TarnetError.h"

#include <initializer_list>
#include <new>

namespace tarnet {

// Reader status below 0x20 is success.
constexpr uint8_t kFirstErrorStatus = 0x20;

inline bool StatusOk(uint8_t status) {
    return status < kFirstErrorStatus;
}
inline int32_t StatusFailure(uint8_t status) {
    return QRD_E_STATUS_BASE - status;
}
inline int32_t StatusResult(uint8_t status) {
    return StatusOk(status) ? 0 : StatusFailure(status);
}

struct CommandFamily {
    int32_t inside;     // a failure inside the command that is not an exchange code
    int32_t unexpected; // anything else caught at the export
    int32_t argument;   // an argument out of range
    int32_t mismatch;   // a reply that does not answer the request
};
constexpr CommandFamily kGeneralFamily{QRD_E_MEMORY, QRD_E_UNEXPECTED, QRD_E_ARGUMENT, QRD_E_LINK};
constexpr CommandFamily kTagFamily{QRD_E_TAG, QRD_E_TAG_UNEXPECTED, QRD_E_TAG_ARGUMENT, QRD_E_TAG};

// Runs an export body; no exception leaves it.
template <typename Body> int32_t RunExport(const CommandFamily& family, Body&& body) noexcept {
    try {
        return body();
    } catch (const TarnetError& e) {
        return e.Code();
    } catch (const std::bad_alloc&) {
        return family.inside;
    } catch (const std::exception&) {
        return family.inside;
    } catch (...) {
        return family.unexpected;
    }
}

// The argument rule, checked before anything is sent or read: a count, size, length or block number that is
// negative, larger than its wire field, or more than one frame can carry, and a null pointer that the call
// must read from, fail with the family's argument code. Addresses and the other byte fields take the
// argument's low byte; a null output record means that the caller wants no data.

// Longest request body of one frame: two preamble bytes, start byte, checksum and end byte come around it.
// Stuffing and routing can make a body this long too long still; the encoder refuses it then.
constexpr size_t kMaxBodyLength = kMaxFrameLength - 6;

// A count, size or block number that travels as one byte.
inline uint8_t ByteArgument(int32_t value, const CommandFamily& family) {
    if (value < 0 || value > 0xFF) {
        Fail(family.argument);
    }
    return static_cast<uint8_t>(value);
}

// Appends `length` caller bytes. A negative length, a missing pointer with a positive length, or more bytes
// than the body has room for fail before a byte is read.
inline void AppendCallerBytes(FrameBody& body, const uint8_t* bytes, int32_t length,
                              const CommandFamily& family) {
    const size_t used = std::span<const uint8_t>(body).size();
    if (length < 0 || (length > 0 && bytes == nullptr) ||
        used + static_cast<size_t>(length) > kMaxBodyLength) {
        Fail(family.argument);
    }
    body.append(std::span(bytes, static_cast<size_t>(length)));
}

// Fails with the family's argument code when the request cannot travel in one frame.
void RequireFitsOneFrame(std::span<const uint8_t> body, const CommandFamily& family);

// The reply rule: a reply is used only when it answers its request (command code, and the counts and lengths
// the request asked for). Any other is refused through RejectReply and nothing of it reaches the caller.

// Refuses the reply of the last exchange: the line may be out of step (the reply may be owed to an earlier
// request), so the link proves it in step before the next request. Fails with `code`.
[[noreturn]] void RejectReply(int32_t code);

// Fails through RejectReply when `result`, of taking reply data into a record, is a failure.
inline void CheckReply(int32_t result) {
    if (result != 0) {
        RejectReply(result);
    }
}

// Sends one request that must fit one frame and returns its reply, whose command must be one of `accepted`
// (any when the list is empty); another command is refused with the family's mismatch code. For commands
// whose reply gives the caller nothing but the reader's status.
Reply RunRequest(std::span<const uint8_t> body, const CommandFamily& family,
                 std::initializer_list<uint8_t> accepted);

// How the data of a reply are confirmed while the line is in doubt (CBusLink::InDoubt).
enum class Confirmation {
    // The same request exchanged again must bring the same reply: for requests that are harmless to repeat
    // and whose reply stays the same from one exchange to the next.
    ByRepeat,
    // None: a repeat would not be harmless, or the data change from one exchange to the next (a time stamp,
    // a queue that hands out its next entry). While the line is in doubt the command fails with
    // QRD_E_NOREPLY after its one exchange and reports nothing.
    Impossible,
};

// Exchanges of one request, the first included, within which two consecutive replies must agree while the
// line is in doubt. Two agree at the second exchange on a line that only was in doubt; each reply owed to an
// earlier request that still comes costs one or two more.
constexpr int kMostConfirmingExchanges = 4;

// Sends one request, as RunRequest does, for a command that reports reply data to the caller. When the line
// is in doubt after the first exchange (a doubt that arose during it counts), the request is exchanged again
// until two consecutive replies agree in command, status and data, within kMostConfirmingExchanges: a reply
// owed to another request carries other data, a copy of this request's reply the same. An exchange that gets
// no reply adds none (the replies before and after it are consecutive); a later reply with a command not in
// `accepted` agrees with none. When none agree the command fails with QRD_E_NOREPLY and the line stays in
// doubt. On a line in doubt nothing reaches the caller but a confirmed reply.
Reply RunConfirmedRequest(std::span<const uint8_t> body, const CommandFamily& family,
                          std::initializer_list<uint8_t> accepted,
                          Confirmation confirmation = Confirmation::ByRepeat);

// Wire code of a transponder type number; fails with QRD_E_TAG_ARGUMENT outside the table.
uint8_t WireTagType(int32_t type);

} // namespace tarnet
