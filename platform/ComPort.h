// A serial port opened by the name the reader layer uses: "com<n>" for COM port n (the device that
// ComPortDevice names) or a device path. It reads what arrives within a wait, writes with a time-out and
// closes, restoring the line settings, over the platform's serial port.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "PortCause.h"
#include "SerialSettings.h"

namespace platform {

class ComPort {
public:
    ComPort();
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // 0: open. kSettingsFailed: the device opened but its settings could not be applied
    // (also: not a terminal). Other negatives: failure (no device for the name, already open, in use).
    int Open(const char* name, const SerialSettings& settings);
    int Close();
    bool IsOpen() const;
    // Waits up to `timeoutMs` for input, then reads what has arrived, at most `len` bytes: the count, 0 on
    // time-out, negative on failure.
    int Read(char* buf, size_t len, int timeoutMs);
    // Writes all `len` bytes unless `timeoutMs` runs out first: the count written, negative on failure.
    int Write(const char* buf, size_t len, int timeoutMs);

    // What opening the port of a "com<n>" name or a path meets, its settings left as they are.
    static PortCause Probe(const char* name);
    // The user's words for a cause, of a port named `port` ("COM1 (/dev/ttyS0)").
    static std::string CauseText(PortCause cause, const std::string& port);

    // The device path that a "com<n>" name or a path stands for; empty when COM port n has no device.
    static std::string DevicePathOf(const char* name);

    // Open results, as the platform's serial port gives them.
    static constexpr int kSettingsFailed = -2;
    static constexpr int kAlreadyOpen = -3;
    static constexpr int kInUse = -4;
    static constexpr int kOpenFailed = -5;

private:
    // The platform's serial port; its header (windows.h on Windows) stays out of the reader's code.
    struct Line;
    std::unique_ptr<Line> m_line;
};

} // namespace platform
