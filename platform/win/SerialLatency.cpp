#include "SerialLatency.h"

namespace platform {

// Windows keeps an adapter's latency timer in its driver's own registry keys, with no common place to read
// it, and its USB serial drivers hold bytes as Linux's do: every port is taken to hold what an adapter that
// publishes nothing holds on Linux, a fixed kDefaultAdapterLatencyMs.
int ReceiveLatencyMs(const std::string&, const std::string&) {
    return kDefaultAdapterLatencyMs;
}

} // namespace platform
