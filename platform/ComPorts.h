// Maps Windows-style COM port numbers onto Linux serial devices.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Device path of COM port `number` (1-based): entry `number` of the colon-separated list in the
// environment variable TAGMETER_COM_PORTS when it is set, otherwise the number-th serial port that the
// system lists, sorted by device path. Empty when there is no such port.
std::string ComPortDevice(int number);

// All device paths in COM order, as ComPortDevice numbers them.
std::vector<std::string> ComPortDevices();

// Splits a colon-separated port list; empty entries are kept so that numbering stays as written.
std::vector<std::string> SplitPortList(const std::string& list);

} // namespace platform
