// Ctrl-C, Ctrl-Break and the console going away (closed, logoff, shutdown) reach the program through the
// console's control handler, which the system calls on a thread of its own.
#include "StopSignals.h"

#include <cstdlib>

#include "ConsoleEvents.h"

namespace platform {

namespace {

BOOL WINAPI OnControl(DWORD event) {
    for (const ConsoleEvent& caught : kConsoleEvents) {
        if (caught.event != event) {
            continue;
        }
        if (StopRequested()) {
            std::_Exit(caught.exitStatus);
        }
        RequestStop(caught.exitStatus, caught.name);
        if (EndsTheProcess(event)) {
            ::Sleep(kEndingWaitMs);
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

void CatchStopRequests() {
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

} // namespace platform
