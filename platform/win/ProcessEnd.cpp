#include "ProcessEnd.h"

#include <windows.h>

extern "C" BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace platform {

bool ProcessEnding() {
    return RtlDllShutdownInProgress() != 0;
}

} // namespace platform
