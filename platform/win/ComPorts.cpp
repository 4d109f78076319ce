// On Windows a COM number names its device directly.
#include "ComPorts.h"

namespace platform {

std::string ComPortDevice(int number) {
    return number >= 1 ? "\\\\.\\COM" + std::to_string(number) : std::string();
}

} // namespace platform
