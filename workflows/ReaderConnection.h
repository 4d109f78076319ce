// Finding and connecting a reader the way the connect dialog does, and the bus addresses it takes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CReader;

namespace workflows {

inline constexpr int kDefaultDeviceAddress = 63;
inline constexpr int kDefaultPcAddress = 17;
// Bus addresses 254 and 255 are not station addresses on the bus.
inline constexpr long kMaxBusAddress = 253;

// Why `value` cannot be the bus address `name`; empty when it can.
std::string BusAddressProblem(std::string_view name, long value);

// COM steps of a scan for the reader's current selection (its row's steps, at least kComScanSteps); the USB
// steps follow.
inline constexpr int kComScanSteps = 9;
int ComScanSteps(const CReader& reader);
inline constexpr int kUsbScanSteps = 9;

// Tries COM ports 1 .. ComScanSteps, then USB indexes 1 .. kUsbScanSteps, until one connects or `keepGoing`
// (asked before each step) says to stop.
bool ScanAllPorts(CReader& reader, const std::function<bool()>& keepGoing);

// What follows a scan that found a reader: the reader's reset and, where the reader has one, anticollision
// off.
void FinishConnection(CReader& reader);

} // namespace workflows
