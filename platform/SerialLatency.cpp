#include "SerialLatency.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {

namespace {

// The largest latency a USB serial adapter accepts (FTDI: 1 to 255 ms).
constexpr long kMaxAdapterLatencyMs = 255;

} // namespace

int ReceiveLatencyMs(const std::string& devicePath, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    // /dev/serial/by-id/... and other links name the tty only through their target.
    fs::path device = fs::canonical(devicePath, error);
    if (error) {
        device = devicePath;
    }
    const std::string tty = device.filename().string();
    if (tty.empty()) {
        return 0;
    }
    const fs::path file = fs::path(sysRoot) / "class" / "tty" / tty / "device" / "latency_timer";
    if (!fs::exists(file, error)) {
        return 0;
    }
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return kDefaultAdapterLatencyMs;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > kMaxAdapterLatencyMs) {
        return kDefaultAdapterLatencyMs;
    }
    return static_cast<int>(value);
}

} // namespace platform
