// Close requests for a window program: what asks it from outside to end as its own exit command does. POSIX:
// SIGINT (Ctrl-C in the terminal that started it), SIGTERM (a polite kill) and SIGHUP (that terminal closed);
// Windows: Ctrl-C, Ctrl-Break and the close of a console the program has (logoff and shutdown reach a window
// program as the toolkit's end-session events instead). A second request ends the process at once, with the
// status a shell shows for that signal (Windows: the statuses of SIGINT, SIGTERM and SIGHUP, as the command
// line's).
#pragma once

#include <functional>
#include <string>

namespace platform {

// Starts taking the requests: each calls `onRequest` with its name ("SIGTERM") on a thread of its own, never
// inside a signal handler, so that it may take locks and hand the close to the program's main thread. Call it
// once. A signal the program was started to ignore stays ignored. False when the requests cannot be taken;
// the signals then end the program as before.
bool CatchCloseRequests(std::function<void(const std::string& what)> onRequest);

} // namespace platform
