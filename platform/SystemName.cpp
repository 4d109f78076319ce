#include "SystemName.h"

#include <sys/utsname.h>

namespace platform {

std::string SystemName() {
    utsname system{};
    if (::uname(&system) != 0) {
        return {};
    }
    return std::string(system.sysname) + " " + system.release + " " + system.machine;
}

} // namespace platform
