#include "ThreadPriority.h"

#include <windows.h>

namespace platform {

void RaiseThisThreadsPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

} // namespace platform
