#include "ComPorts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include <libserialport.h>

namespace platform {

std::vector<std::string> SplitPortList(const std::string& list) {
    std::vector<std::string> entries;
    std::string::size_type start = 0;
    while (true) {
        const auto colon = list.find(':', start);
        entries.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return entries;
}

static std::vector<std::string> SystemPorts() {
    std::vector<std::string> paths;
    struct sp_port** ports = nullptr;
    if (sp_list_ports(&ports) == SP_OK && ports != nullptr) {
        for (int i = 0; ports[i] != nullptr; ++i) {
            if (const char* name = sp_get_port_name(ports[i])) {
                paths.emplace_back(name);
            }
        }
        sp_free_port_list(ports);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> ComPortDevices() {
    if (const char* list = std::getenv("TAGMETER_COM_PORTS")) {
        return SplitPortList(list);
    }
    return SystemPorts();
}

std::string ComPortDevice(int number) {
    if (number < 1) {
        return {};
    }
    const auto devices = ComPortDevices();
    if (static_cast<size_t>(number) > devices.size()) {
        return {};
    }
    return devices[static_cast<size_t>(number) - 1];
}

bool UseDeviceAsCom1(const std::string& path) {
    return ::setenv("TAGMETER_COM_PORTS", path.c_str(), 1) == 0;
}

bool DevicePresent(const std::string& path) {
    std::error_code error;
    // A device that cannot be looked at (a folder without search permission) counts as still there.
    return !path.empty() && (std::filesystem::exists(path, error) || error);
}

bool DeviceDeniesUser(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0;
}

} // namespace platform
