#include "CommandExports.h"

#include "CodeTables.h"

namespace tarnet {

void RequireFitsOneFrame(const Bytes& body, const CommandFamily& family) {
    if (EncodeFrame(body, TheBusLink().RoutingSetting()).empty()) {
        Fail(family.argument);
    }
}

Reply RunRequest(const Bytes& body, const CommandFamily& family) {
    RequireFitsOneFrame(body, family);
    return TheBusLink().Exchange(body);
}

uint8_t WireTagType(int32_t type) {
    const auto code = TagTypeToWire(type);
    if (!code) {
        Fail(QRD_E_TAG_ARGUMENT);
    }
    return *code;
}

} // namespace tarnet
