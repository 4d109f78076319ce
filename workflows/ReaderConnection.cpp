#include "ReaderConnection.h"

#include <algorithm>

#include "BackendTraits.h"
#include "CReader.h"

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
        if (reader.*backend->scanSelection) {
            steps = std::max(steps, backend->comScanSteps);
        }
    }
    return steps;
}

bool ScanAllPorts(CReader& reader, const std::function<bool()>& keepGoing) {
    const int comSteps = ComScanSteps(reader);
    for (int port = 1; port <= comSteps && keepGoing(); ++port) {
        if (reader.ScanCom(port)) {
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

} // namespace workflows
