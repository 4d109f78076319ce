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

namespace {

bool Accepted(const Reply& reply, std::initializer_list<uint8_t> accepted) {
    return accepted.size() == 0 ||
           std::find(accepted.begin(), accepted.end(), reply.Command()) != accepted.end();
}

// Command, status and data: what two replies to one request share when neither is owed to another request.
// The addresses are left out: a broadcast may be answered by any reader.
bool SameContent(const Reply& a, const Reply& b) {
    return std::ranges::equal(a.bytes().subspan(3), b.bytes().subspan(3));
}

EncodedRequest EncodeFitting(std::span<const uint8_t> body, const CommandFamily& family) {
    const EncodedRequest request = TheBusLink().Encode(body);
    if (request.length == 0) {
        Fail(family.argument);
    }
    return request;
}

Reply RunEncoded(const EncodedRequest& request, const CommandFamily& family,
                 std::initializer_list<uint8_t> accepted) {
    Reply reply = TheBusLink().Exchange(request);
    if (!Accepted(reply, accepted)) {
        RejectReply(family.mismatch);
    }
    return reply;
}

} // namespace

Reply RunRequest(std::span<const uint8_t> body, const CommandFamily& family,
                 std::initializer_list<uint8_t> accepted) {
    return RunEncoded(EncodeFitting(body, family), family, accepted);
}

Reply RunConfirmedRequest(std::span<const uint8_t> body, const CommandFamily& family,
                          std::initializer_list<uint8_t> accepted, Confirmation confirmation) {
    CBusLink& link = TheBusLink();
    const EncodedRequest request = EncodeFitting(body, family);
    Reply reply = RunEncoded(request, family, accepted);
    // Looked at after the exchange: what went wrong during it counts.
    if (!link.InDoubt()) {
        return reply;
    }
    if (confirmation == Confirmation::Impossible) {
        Fail(QRD_E_NOREPLY);
    }
    bool agreeable = true; // `reply` is one the next may agree with
    for (int exchanges = 1; exchanges < kMostConfirmingExchanges; ++exchanges) {
        Reply next;
        try {
            next = link.Exchange(request);
        } catch (const TarnetError& e) {
            // No reply came: the next one that comes follows `reply`.
            if (e.Code() != QRD_E_NOREPLY) {
                throw;
            }
            continue;
        }
        if (!Accepted(next, accepted)) {
            link.RejectReply(); // owed to another request
            agreeable = false;
            continue;
        }
        if (agreeable && SameContent(reply, next)) {
            return next;
        }
        if (agreeable) {
            // One of the two was owed to another request, and its own reply may still come.
            link.RejectReply();
        }
        reply = next;
        agreeable = true;
    }
    link.RaiseDoubt();
    Fail(QRD_E_NOREPLY);
}

uint8_t WireTagType(int32_t type) {
    const auto code = TagTypeToWire(type);
    if (!code) {
        Fail(QRD_E_TAG_ARGUMENT);
    }
    return *code;
}

} // namespace tarnet
