/*
 * Runs a command's request and turns an oversized body or an unexpected reply code into the error
 * code of the command's family.
 */
#include "CommandExports.h"

#include "CodeTables.h"

#include <algorithm>

namespace tarnet {

void RequireFitsOneFrame(std::span<const uint8_t> body, const CommandFamily& family) {
    if (TheBusLink().Encode(body).length == 0) {
        Fail(family.argument);
    }
}

void RejectReply(int32_t code) {
    // Comes before Fail, which does not return, so that the next exchange proves the line in step
    // first.
    TheBusLink().RejectReply();
    Fail(code);
}

Reply RunRequest(std::span<const uint8_t> body, const CommandFamily& family,
                 std::initializer_list<uint8_t> accepted) {
    CBusLink& link = TheBusLink();
    const EncodedRequest request = link.Encode(body);
    if (request.length == 0) {
        Fail(family.argument);
    }
    Reply reply = link.Exchange(request);
    // An empty list accepts a reply with any command code.
    if (accepted.size() != 0 &&
        std::find(accepted.begin(), accepted.end(), reply.Command()) == accepted.end()) {
        RejectReply(family.mismatch);
    }
    return reply;
}

uint8_t WireTagType(int32_t type) {
    const auto code = TagTypeToWire(type);
    if (!code) {
        Fail(QRD_E_TAG_ARGUMENT);
    }
    return *code;
}

} // namespace tarnet
