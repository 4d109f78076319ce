#include "SerialLatency.h"

namespace platform {

// Windows keeps an adapter's latency timer in its driver's own registry keys, with no common place to read
// it: the quiet window rests on the line's character times and its floor.
int ReceiveLatencyMs(const std::string&, const std::string&) {
    return 0;
}

} // namespace platform
