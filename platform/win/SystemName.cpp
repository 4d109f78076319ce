// GetVersionEx answers with the version the program's manifest declares; RtlGetVersion tells the real one.
#include "SystemName.h"

#include <windows.h>

extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW info);

namespace platform {

namespace {

const char* MachineName(WORD architecture) {
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "aarch64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "i686";
    default:
        return "unknown";
    }
}

} // namespace

std::string SystemName() {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (RtlGetVersion(&version) != 0) {
        return {};
    }
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    return "Windows " + std::to_string(version.dwMajorVersion) + "." +
           std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) + " " +
           MachineName(system.wProcessorArchitecture);
}

} // namespace platform
