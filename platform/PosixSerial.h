// Thin POSIX serial port: termios for the line settings, poll() for every wait. Works on real serial devices
// and on pseudo-terminals. Shared by the Tarnet library and the reader layer's serial port (ComPort).
//
// Open puts the line into raw mode (cfmakeraw), 8 data bits, CLOCAL | CREAD, no RTS/CTS and no XON/XOFF, with
// the baud rate and parity asked for; DTR and RTS are raised where the device has modem lines. The settings
// found at open are saved and written back by Close (and by the destructor). The descriptor is non-blocking;
// reads return at once with what has arrived or wait with a time-out, writes wait with a time-out.
// No call raises a signal or throws. Not thread-safe: one owner uses one port at a time.
#pragma once

#include "PortCause.h"
#include "SerialSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

namespace platform {

class PosixSerial {
public:
    // Open results: 0 or more is success (the descriptor); the negative values below are failures. None is
    // -1, which the reader's operations give for a reader's refusal.
    static constexpr int kSettingsFailed = -2; // opened, but not a terminal or the settings were refused
    static constexpr int kAlreadyOpen = -3;    // this object already holds a port
    static constexpr int kInUse = -4;          // another handle holds the port exclusively
    static constexpr int kOpenFailed = -5; // the device does not exist or cannot be opened (see LastError)

    PosixSerial() = default;
    ~PosixSerial();
    PosixSerial(const PosixSerial&) = delete;
    PosixSerial& operator=(const PosixSerial&) = delete;

    // Opens `device` for reading and writing, not as controlling terminal, and takes an exclusive advisory
    // lock on it so that a second open of the same port fails with kInUse.
    int Open(const std::string& device, const SerialSettings& settings);
    // Writes the saved settings back and closes. True when a port was open and closing succeeded.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const std::string& Device() const { return m_device; }

    // Changes the line settings of the open port (8 data bits always).
    bool Apply(const SerialSettings& settings);
    bool SetBaud(int baud);

    // Reads what has arrived, at most `max` bytes, without waiting. 0 when nothing is there, -1 on an error
    // (also when the other side of a pseudo-terminal has gone away, or no port is open).
    long ReadAvailable(uint8_t* buffer, size_t max);
    // Waits up to timeoutMs for input, then reads what has arrived (at most `max`). 0 on time-out, -1 on
    // error.
    long Read(uint8_t* buffer, size_t max, int timeoutMs);
    // Writes all `length` bytes, waiting at most timeoutMs in all for room. Returns the bytes written (fewer
    // on time-out), -1 on an error before anything was written.
    long Write(const uint8_t* data, size_t length, int timeoutMs);
    // True when received bytes wait to be read.
    bool InputWaiting() const;
    // Waits until everything written has left the port. False on error.
    bool Drain();
    // Throws away input that has arrived and not been read.
    bool FlushInput();

    // errno of the last failing call.
    int LastError() const { return m_lastError; }

    // Opens `device` as Open does, without changing its settings, and closes it again: what an Open would
    // meet.
    static PortCause Probe(const std::string& device);
    // The user's words for PortCause::NoPermission at `port`, with what grants it.
    static std::string NoPermissionText(const std::string& port);
    // The cause of an Open result with the errno it left (LastError).
    static PortCause CauseOf(int openResult, int error);

    // termios speed constant of a baud rate; false when the rate has none.
    static bool SpeedOf(int baud, speed_t& speed);

private:
    int Fail(int result);

    int m_fd = -1;
    std::string m_device;
    termios m_saved{};
    bool m_haveSaved = false;
    int m_lastError = 0;
};

} // namespace platform
