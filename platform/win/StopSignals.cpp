// Ctrl-C, Ctrl-Break and the console going away (closed, logoff, shutdown) reach the program through the
// console's control handler, which the system calls on a thread of its own. The exit statuses are the ones a
// POSIX shell shows for SIGINT, SIGTERM and SIGHUP, so that scripts read them alike on both systems.
#include "StopSignals.h"

#include <cstdlib>

#include <windows.h>

namespace platform {

namespace {

struct CaughtEvent {
    DWORD event;
    int exitStatus;
    const char* name;
};
constexpr CaughtEvent kCaught[] = {
    {CTRL_C_EVENT, 130, "Ctrl-C"},
    {CTRL_BREAK_EVENT, 143, "Ctrl-Break"},
    {CTRL_CLOSE_EVENT, 129, "the console was closed"},
    {CTRL_LOGOFF_EVENT, 129, "the user logged off"},
    {CTRL_SHUTDOWN_EVENT, 129, "the system shuts down"},
};

// The system ends the process as soon as the handler of a close, logoff or shutdown returns (and after
// about five seconds in any case): the handler waits so long for the run to reach its safe point.
constexpr DWORD kEndingWaitMs = 4500;

BOOL WINAPI OnControl(DWORD event) {
    for (const CaughtEvent& caught : kCaught) {
        if (caught.event != event) {
            continue;
        }
        if (StopRequested()) {
            std::_Exit(caught.exitStatus);
        }
        RequestStop(caught.exitStatus, caught.name);
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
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
