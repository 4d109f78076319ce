// The console's control events that end a program, shared by the command line's stop requests and the
// window's close requests. The exit statuses are the ones a POSIX shell shows for SIGINT, SIGTERM and SIGHUP,
// so that scripts read them alike on both systems.
#pragma once

#include <windows.h>

namespace platform {

struct ConsoleEvent {
    DWORD event;
    int exitStatus;
    const char* name;
};

inline constexpr ConsoleEvent kConsoleEvents[] = {
    {CTRL_C_EVENT, 130, "Ctrl-C"},
    {CTRL_BREAK_EVENT, 143, "Ctrl-Break"},
    {CTRL_CLOSE_EVENT, 129, "the console was closed"},
    {CTRL_LOGOFF_EVENT, 129, "the user logged off"},
    {CTRL_SHUTDOWN_EVENT, 129, "the system shuts down"},
};

// The system ends the process as soon as the handler of a close, logoff or shutdown returns (and after
// about five seconds in any case): the handler waits so long for the program to reach its end.
inline constexpr DWORD kEndingWaitMs = 4500;

inline bool EndsTheProcess(DWORD event) {
    return event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
}

} // namespace platform
