// Stop requests for a command-line program: Ctrl-C, the terminal going away and a polite kill end a run at
// its next safe point, and so can the program itself (its output was closed). POSIX: SIGINT, SIGHUP, SIGTERM;
// Windows: Ctrl-C, Ctrl-Break and the console closed (or logoff, shutdown), through the console's control
// handler, with the exit statuses of SIGINT, SIGTERM and SIGHUP. The first request is kept with
// the exit status it asks for; a second one from outside ends the program at once. Waits end early when a
// request comes, so that a long pause never holds the program up.
#pragma once

#include <chrono>
#include <string>

namespace platform {

struct StopRequest {
    int exitStatus = 0; // 0 while none came
    std::string what;   // "SIGTERM", "Ctrl-C", or what the program gave
};

// Starts taking the stop requests of the system on a thread of its own, so that no call of the other threads
// is cut short by them. Also makes a write to a pipe without reader, or beyond the file size limit, fail with
// an error instead of ending the program. Call it before any other thread starts.
void CatchStopRequests();

// A stop request of the program's own; ignored when one came already.
void RequestStop(int exitStatus, std::string what);

bool StopRequested();
StopRequest TakenStopRequest();

// Waits `duration`, or less when a stop request comes first; true when it waited the whole time.
bool WaitUnlessStopped(std::chrono::milliseconds duration);

} // namespace platform
