#include "Link.h"

namespace tarnet {

void FeedPendingInput(FrameCollector& collector, Bytes& pending) {
    size_t used = 0;
    while (used < pending.size() && !collector.Feed(pending[used])) {
        ++used;
    }
    if (used < pending.size()) {
        ++used; // the end byte
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
}

} // namespace tarnet
