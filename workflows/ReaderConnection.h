// Finding and connecting a reader the way the connect dialog does, and the bus addresses it takes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ComPort.h"

class CReader;
struct ReaderBackend;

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

// What a COM scan step met at its port.
struct PortFinding {
    int port = 0;       // the COM number
    std::string device; // its device path; empty when it has none
    platform::PortCause cause = platform::PortCause::Usable;
};
// The finding of the ScanCom(port) that has just run.
PortFinding FindingOf(const CReader& reader, int port);

// Tries COM ports 1 .. ComScanSteps, then USB indexes 1 .. kUsbScanSteps, until one connects or `keepGoing`
// (asked before each step) says to stop. `findings`, when given, receives what each COM step met.
bool ScanAllPorts(CReader& reader, const std::function<bool()>& keepGoing,
                  std::vector<PortFinding>* findings = nullptr);

// The command-line names of the backends that `pick` takes, in scan order: "tervik", "feig or caen".
std::string MakerNames(const std::function<bool(const ReaderBackend&)>& pick);
// The makers the reader's scan selection tries, by their command-line names.
std::string SelectedMakers(const CReader& reader);

// Why a scan found no reader, from what its COM steps met: the cause of one port asked alone ("COM1
// (/dev/null) is not a serial port", "no tervik reader answered on COM1 (/dev/pts/3)"); for a whole scan
// "no <makers> reader answered on any port", followed by what stands in the way of a port there (no
// permission, in use, not a serial port, no serial port at all).
std::string ScanFailureText(std::span<const PortFinding> findings, std::string_view makers, bool wholeScan);

// What follows a scan that found a reader: the reader's reset and, where the reader has one, anticollision
// off.
void FinishConnection(CReader& reader);

// A COM port by number and device as the user is told of it: "COM1 (/dev/ttyUSB0)", "COM3" without a device.
std::string PortName(int com, std::string_view device);

// The port a reader was connected on, to tell a reader that went away from one that failed a step.
struct ReaderPort {
    int com = 0;          // 0: found over USB, or none connected
    std::string device;   // its device path; empty when it has none
    bool present = false; // the device was there at the connection

    std::string Name() const { return PortName(com, device); }
    // The device was there at the connection and is no longer: unplugged, or its pseudo-terminal closed.
    bool Gone() const;
};

// The port of the reader connected now (none over USB); call it right after the connection.
ReaderPort PortOf(const CReader& reader);

// What the user is told of a port that is Gone: "the reader is gone: COM1 (/dev/ttyUSB0) is no longer there".
std::string ReaderGoneText(const ReaderPort& port);

} // namespace workflows
