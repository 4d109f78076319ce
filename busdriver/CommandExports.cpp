#include "CommandExports.h"

#include "CodeTables.h"

namespace tarnet {

void RequireFitsOneFrame(std::span<const uint8_t> body, const CommandFamily& family) {
    if (TheBusLink().Encode(body).length == 0) {
        Fail(family.argument);
    }
}

Reply RunRequest(std::span<const uint8_t> body, const CommandFamily& family) {
    CBusLink& link = TheBusLink();
    const EncodedRequest request = link.Encode(body);
    if (request.length == 0) {
        Fail(family.argument);
    }
    return link.Exchange(request);
}

uint8_t WireTagType(int32_t type) {
    const auto code = TagTypeToWire(type);
    if (!code) {
        Fail(QRD_E_TAG_ARGUMENT);
    }
    return *code;
}

} // namespace tarnet
