#include "ReaderConnection.h"

#include <algorithm>

#include "BackendTraits.h"
#include "CReader.h"
#include "ComPorts.h"

namespace workflows {

std::string BusAddressProblem(std::string_view name, long value) {
    if (value >= 0 && value <= kMaxBusAddress) {
        return {};
    }
    return std::string(name) + " " + std::to_string(value) + " is not a bus address (0 .. " +
           std::to_string(kMaxBusAddress) + ")";
}

int ComScanSteps(const CReader& reader) {
    int steps = kComScanSteps;
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (reader.ScanSelected(backend->number)) {
            steps = std::max(steps, backend->comScanSteps);
        }
    }
    return steps;
}

PortFinding FindingOf(const CReader& reader, int port) {
    return {port, platform::ComPortDevice(port), reader.ScanPortCause()};
}

bool ScanAllPorts(CReader& reader, const std::function<bool()>& keepGoing,
                  std::vector<PortFinding>* findings) {
    const int comSteps = ComScanSteps(reader);
    for (int port = 1; port <= comSteps && keepGoing(); ++port) {
        const bool found = reader.ScanCom(port);
        if (findings != nullptr) {
            findings->push_back(FindingOf(reader, port));
        }
        if (found) {
            return true;
        }
    }
    for (int index = 1; index <= kUsbScanSteps && keepGoing(); ++index) {
        if (reader.ScanUsb(index)) {
            return true;
        }
    }
    return false;
}

void FinishConnection(CReader& reader) {
    reader.ResetReader();
    if (TraitsOf(reader).anticollisionOffAfterConnect) {
        reader.SetAnticollision(false);
    }
}

std::string PortName(int com, std::string_view device) {
    return "COM" + std::to_string(com) + (device.empty() ? "" : " (" + std::string(device) + ")");
}

bool ReaderPort::Gone() const {
    return present && !platform::DevicePresent(device);
}

ReaderPort PortOf(const CReader& reader) {
    ReaderPort port;
    port.com = reader.ConnectedPort();
    if (port.com > 0) {
        port.device = platform::ComPortDevice(port.com);
        port.present = platform::DevicePresent(port.device);
    }
    return port;
}

std::string ReaderGoneText(const ReaderPort& port) {
    return "the reader is gone: " + port.Name() + " is no longer there";
}

std::string MakerNames(const std::function<bool(const ReaderBackend&)>& pick) {
    std::vector<std::string> names;
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (pick(*backend)) {
            names.emplace_back(backend->name);
        }
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

std::string SelectedMakers(const CReader& reader) {
    return MakerNames(
        [&reader](const ReaderBackend& backend) { return reader.ScanSelected(backend.number); });
}

std::string ScanFailureText(std::span<const PortFinding> findings, std::string_view makers, bool wholeScan) {
    using platform::PortCause;
    const auto name = [](const PortFinding& finding) { return PortName(finding.port, finding.device); };
    const std::string noAnswer = "no " + std::string(makers) + " reader answered";
    if (!wholeScan) {
        if (findings.empty()) {
            return noAnswer;
        }
        const PortFinding& finding = findings.back();
        return finding.cause == PortCause::Usable
                   ? noAnswer + " on " + name(finding)
                   : platform::ComPort::CauseText(finding.cause, name(finding));
    }
    // The cause the user can act on first: a permission, then a port another program holds, then a path that
    // is no serial port; ports without a device are the scan's normal case.
    for (const PortCause cause :
         {PortCause::NoPermission, PortCause::Busy, PortCause::NotSerial, PortCause::OpenFailed}) {
        for (const PortFinding& finding : findings) {
            if (finding.cause == cause) {
                return noAnswer + " on any port; " + platform::ComPort::CauseText(cause, name(finding));
            }
        }
    }
    const bool anyPort = std::any_of(findings.begin(), findings.end(), [](const PortFinding& finding) {
        return finding.cause == PortCause::Usable;
    });
    return noAnswer + " on any port" + (anyPort || findings.empty() ? "" : " (no serial port found)");
}

} // namespace workflows
