#include "ComPorts.h"

#include <algorithm>
#include <cstdlib>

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

} // namespace platform
