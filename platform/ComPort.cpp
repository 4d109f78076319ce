#include "ComPort.h"

#include <cctype>
#include <cstdlib>

#include "ComPorts.h"
#include "SerialPort.h"

namespace platform {

struct ComPort::Line {
    SerialPort serial;
};

static_assert(ComPort::kSettingsFailed == SerialPort::kSettingsFailed &&
              ComPort::kAlreadyOpen == SerialPort::kAlreadyOpen && ComPort::kInUse == SerialPort::kInUse &&
              ComPort::kOpenFailed == SerialPort::kOpenFailed);

ComPort::ComPort() : m_line(std::make_unique<Line>()) {}

ComPort::~ComPort() = default;

bool ComPort::IsOpen() const {
    return m_line->serial.IsOpen();
}

std::string ComPort::DevicePathOf(const char* name) {
    if (name == nullptr) {
        return {};
    }
    const auto lower = [name](int i) { return std::tolower(static_cast<unsigned char>(name[i])); };
    if (lower(0) == 'c' && lower(1) == 'o' && lower(2) == 'm' && name[3] != '\0') {
        char* end = nullptr;
        const long number = std::strtol(name + 3, &end, 10);
        if (*end == '\0' && number > 0 && number < 100000) {
            return ComPortDevice(static_cast<int>(number));
        }
    }
    return name;
}

int ComPort::Open(const char* name, const SerialSettings& settings) {
    if (m_line->serial.IsOpen()) {
        return SerialPort::kAlreadyOpen;
    }
    const std::string path = DevicePathOf(name);
    if (path.empty()) {
        return SerialPort::kOpenFailed;
    }
    const int result = m_line->serial.Open(path, settings);
    return result >= 0 ? 0 : result;
}

PortCause ComPort::Probe(const char* name) {
    return SerialPort::Probe(DevicePathOf(name));
}

std::string ComPort::CauseText(PortCause cause, const std::string& port) {
    switch (cause) {
    case PortCause::Usable:
        return port + " opens, but no reader answered there";
    case PortCause::NoSuchPort:
        return port + ": no such port";
    case PortCause::NotSerial:
        return port + " is not a serial port";
    case PortCause::NoPermission:
        return SerialPort::NoPermissionText(port);
    case PortCause::Busy:
        return port + " is in use by another program";
    case PortCause::OpenFailed:
        break;
    }
    return port + " cannot be opened";
}

int ComPort::Close() {
    return m_line->serial.Close() ? 0 : -1;
}

int ComPort::Read(char* buf, size_t len, int timeoutMs) {
    return static_cast<int>(m_line->serial.Read(reinterpret_cast<uint8_t*>(buf), len, timeoutMs));
}

int ComPort::Write(const char* buf, size_t len, int timeoutMs) {
    return static_cast<int>(m_line->serial.Write(reinterpret_cast<const uint8_t*>(buf), len, timeoutMs));
}

} // namespace platform
