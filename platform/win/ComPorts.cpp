// On Windows a COM number names its device directly; the port exists when the system has a DOS device of
// that name (Wine makes one for every COM port mapped in HKLM\Software\Wine\Ports).
#include "ComPorts.h"

#include <windows.h>

namespace platform {

namespace {

constexpr const char kDevicePrefix[] = "\\\\.\\";

bool SystemHasPort(const std::string& name) {
    wchar_t target[512];
    const std::wstring wide(name.begin(), name.end());
    return ::QueryDosDeviceW(wide.c_str(), target, sizeof target / sizeof target[0]) != 0 ||
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

} // namespace

std::string ComPortDevice(int number) {
    if (number < 1) {
        return {};
    }
    const std::string name = "COM" + std::to_string(number);
    return SystemHasPort(name) ? kDevicePrefix + name : std::string();
}

bool UseDeviceAsCom1(const std::string&) {
    return false;
}

bool DevicePresent(const std::string& path) {
    const std::string prefix = kDevicePrefix;
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           SystemHasPort(path.substr(prefix.size()));
}

bool DeviceDeniesUser(const std::string&) {
    return false;
}

} // namespace platform
