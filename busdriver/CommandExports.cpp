#include "CommandExports.h"

namespace tarnet {

void RequireFitsOneFrame(const Bytes& body, const CommandFamily& family) {
    if (EncodeFrame(body, TheBusLink().RoutingSetting()).empty()) {
        Fail(family.argument);
    }
}

} // namespace tarnet
