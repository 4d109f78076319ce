#include "wxSerialPort.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ComPorts.h"

wxSerialPort::~wxSerialPort() {
    Close();
}

std::string wxSerialPort::DevicePathOf(const char* devname) {
    if (devname == nullptr) {
        return {};
    }
    if (strncasecmp(devname, "com", 3) == 0 && devname[3] != '\0') {
        char* end = nullptr;
        const long number = std::strtol(devname + 3, &end, 10);
        if (*end == '\0' && number > 0 && number < 100000) {
            return platform::ComPortDevice(static_cast<int>(number));
        }
    }
    return devname;
}

int wxSerialPort::Open(const char* devname, void* dcs) {
    if (m_serial.IsOpen()) {
        return platform::PosixSerial::kAlreadyOpen;
    }
    wxSerialPort_DCS defaults;
    const wxSerialPort_DCS& line = dcs != nullptr ? *static_cast<const wxSerialPort_DCS*>(dcs) : defaults;
    m_path = DevicePathOf(devname);
    if (m_path.empty()) {
        return platform::PosixSerial::kOpenFailed;
    }
    // Only 8 data bits without flow control are possible on this back end.
    if (line.wordlen != 8 || line.rtscts || line.xonxoff) {
        return platform::PosixSerial::kSettingsFailed;
    }
    platform::SerialSettings settings;
    settings.baud = line.baud;
    settings.parity = line.parity == wxPARITY_EVEN  ? platform::SerialParity::Even
                      : line.parity == wxPARITY_ODD ? platform::SerialParity::Odd
                                                    : platform::SerialParity::None;
    settings.stopBits = line.stopbits;
    const int result = m_serial.Open(m_path, settings);
    return result >= 0 ? 0 : result;
}

int wxSerialPort::Close() {
    return m_serial.Close() ? 0 : -1;
}

int wxSerialPort::Read(char* buf, size_t len) {
    return static_cast<int>(m_serial.ReadAvailable(reinterpret_cast<uint8_t*>(buf), len));
}

int wxSerialPort::Read(char* buf, size_t len, int timeoutMs) {
    return static_cast<int>(m_serial.Read(reinterpret_cast<uint8_t*>(buf), len, timeoutMs));
}

int wxSerialPort::Writev(const char* buf, size_t len, unsigned int timeoutMs) {
    return static_cast<int>(
        m_serial.Write(reinterpret_cast<const uint8_t*>(buf), len, static_cast<int>(timeoutMs)));
}
