// The signals that end a program from outside on POSIX, with the names the programs say, shared by the
// command line's stop requests and the window's close requests.
#pragma once

#include <csignal>

namespace platform {

struct EndSignal {
    int number;
    const char* name;
};

// Ctrl-C in the terminal, a polite kill, the terminal closed. A shell shows 128 + the number for a program
// that such a signal ended.
inline constexpr EndSignal kEndSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

} // namespace platform
