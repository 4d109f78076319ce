// Thread priority of the calling thread.
#pragma once

namespace platform {

// One step above normal, where the system lets us; an unprivileged process simply keeps its priority.
void RaiseThisThreadsPriority();

} // namespace platform
