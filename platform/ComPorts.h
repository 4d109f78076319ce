// Maps Windows-style COM port numbers onto the system's serial devices: on Linux onto device paths, on
// Windows onto the COM ports that the system has (\\.\COMn).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Device path of COM port `number` (1-based). Linux: entry `number` of the colon-separated list in the
// environment variable TAGMETER_COM_PORTS when it is set, otherwise the number-th serial port that the
// system lists, sorted by device path. Windows: \\.\COM<number> when the system has that port. Empty when
// there is no such port.
std::string ComPortDevice(int number);

// True while the device of `path` (as ComPortDevice gives it) is there: a serial adapter unplugged or a
// pseudo-terminal closed makes it false.
bool DevicePresent(const std::string& path);

// True when the device at `path` exists but the user may neither read nor write it (Linux: not in the
// dialout group). Windows tells that only by opening the port, so there it is always false.
bool DeviceDeniesUser(const std::string& path);

// Makes COM port 1 the device at `path`, for this process and the bus library it loads (Linux: through
// TAGMETER_COM_PORTS). False where COM ports are named by number only (Windows).
bool UseDeviceAsCom1(const std::string& path);

// Linux only: all device paths in COM order, as ComPortDevice numbers them.
std::vector<std::string> ComPortDevices();

// Linux only: splits a colon-separated port list; empty entries are kept so that numbering stays as written.
std::vector<std::string> SplitPortList(const std::string& list);

} // namespace platform
