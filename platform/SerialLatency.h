// How long a serial port's adapter may hold received bytes before the host sees them.
#pragma once

#include <string>

namespace platform {

// What a USB serial adapter that publishes no value of its own is taken to hold: the latency timer's default
// of the common adapters (FTDI) and of Linux's drivers for them.
constexpr int kDefaultAdapterLatencyMs = 16;

// The receive latency in ms of the serial device at `devicePath`. On Linux, a USB serial adapter publishes it
// in sysfs (`<sysRoot>/class/tty/<tty>/device/latency_timer`, the tty named after the path with its links
// followed); a port without that file (on-board, pseudo-terminal, CDC ACM) has 0, and a file that cannot be
// read as a number gives kDefaultAdapterLatencyMs. Windows publishes no such value: always
// kDefaultAdapterLatencyMs there.
int ReceiveLatencyMs(const std::string& devicePath, const std::string& sysRoot = "/sys");

} // namespace platform
