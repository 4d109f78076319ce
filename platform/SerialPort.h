// The serial port of this platform: the termios back end, or the Win32 communications API on Windows. Both
// offer the same calls, so that the library's serial link is written once.
#pragma once

#ifdef _WIN32
#include "win/WinSerial.h"
namespace platform {
using SerialPort = WinSerial;
}
#else
#include "PosixSerial.h"
namespace platform {
using SerialPort = PosixSerial;
}
#endif
