// What every command export shares: the failure families, the status rule and the checks that keep writes
// inside the caller's records.
#pragma once

#include "BusLink.h"
#include "Tarnet.h"
#include "TarnetError.h"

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
};
constexpr CommandFamily kGeneralFamily{QRD_E_MEMORY, QRD_E_UNEXPECTED, QRD_E_ARGUMENT};
constexpr CommandFamily kTagFamily{QRD_E_TAG, QRD_E_TAG_UNEXPECTED, QRD_E_TAG_ARGUMENT};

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

// Appends `length` caller bytes; fails with the family's argument code for a negative length, a missing
// pointer with a positive length, or more bytes than a frame can carry (nothing is read then).
inline void AppendCallerBytes(FrameBody& body, const uint8_t* bytes, int32_t length,
                              const CommandFamily& family) {
    if (length < 0 || (length > 0 && bytes == nullptr) || static_cast<size_t>(length) > kMaxFrameLength) {
        Fail(family.argument);
    }
    body.append(std::span(bytes, static_cast<size_t>(length)));
}

// Fails with the family's argument code when the request cannot travel in one frame.
void RequireFitsOneFrame(std::span<const uint8_t> body, const CommandFamily& family);

// Sends one request that must fit one frame and returns the reply.
Reply RunRequest(std::span<const uint8_t> body, const CommandFamily& family);

// Wire code of a transponder type number; fails with QRD_E_TAG_ARGUMENT outside the table.
uint8_t WireTagType(int32_t type);

// Fails with `result` when it is a failure code.
inline void Check(int32_t result) {
    if (result != 0) {
        Fail(result);
    }
}

} // namespace tarnet
