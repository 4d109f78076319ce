// Whether the process is ending while the code runs.
#pragma once

namespace platform {

// True while the process ends. On Windows the other threads are gone by then and a lock that one of them
// held stays held, so nothing may wait for a thread or take a shared lock; on Linux the threads are still
// there, and this is always false.
bool ProcessEnding();

} // namespace platform
