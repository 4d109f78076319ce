// The name of the operating system the program runs on, for the status bar.
#pragma once

#include <string>

namespace platform {

// Linux: name, release and machine as `uname -s -r -m` prints them ("Linux 6.1.0-18-amd64 x86_64").
// Windows: "Windows", the version as RtlGetVersion gives it (Wine reports the version it emulates) and the
// machine ("Windows 10.0.19045 x86_64"). Empty when the system does not say.
std::string SystemName();

} // namespace platform
