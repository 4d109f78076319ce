// Serial port over the Win32 communications API, with the calls of PosixSerial: a COM port opened by its
// device name (\\.\COMn), without sharing, for plain synchronous reads and writes.
//
// Open saves the port's state record (DCB) and time-outs and sets binary mode, 8 data bits, the parity and
// stop bits asked for, no flow control of any kind, DTR and RTS on, error replacement, null stripping and
// abort-on-error off. Close writes both saved records back. Every read runs under time-outs with the interval
// and the total multiplier at the maximum and the wait as total constant: a read returns at once with what
// has arrived, or waits up to the constant for the first byte. Writes wait at most 1000 ms plus 1000 ms per
// byte. Not thread-safe: one owner uses one port at a time.
#pragma once

#include "PortCause.h"
#include "SerialSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

namespace platform {

class WinSerial {
public:
    // Open results, as PosixSerial gives them.
    static constexpr int kSettingsFailed = -2;
    static constexpr int kAlreadyOpen = -3;
    static constexpr int kInUse = -4;
    static constexpr int kOpenFailed = -5;

    // Read wait right after open.
    static constexpr DWORD kOpenReadWaitMs = 3000;

    WinSerial() = default;
    ~WinSerial();
    WinSerial(const WinSerial&) = delete;
    WinSerial& operator=(const WinSerial&) = delete;

    // 0 on success, else one of the values above; the system's error code stays in LastError().
    int Open(const std::string& device, const SerialSettings& settings);
    // Writes the saved records back and closes. True when a port was open and closing succeeded.
    bool Close();
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    const std::string& Device() const { return m_device; }

    bool Apply(const SerialSettings& settings);
    bool SetBaud(int baud);

    // Waits up to timeoutMs for the first byte, then takes what has arrived (at most `max`). 0 on time-out,
    // -1 on error.
    long Read(uint8_t* buffer, size_t max, int timeoutMs);
    // Bytes written within the port's write time-outs (`timeoutMs` is what they allow already), -1 on an
    // error before anything was written.
    long Write(const uint8_t* data, size_t length, int timeoutMs);
    // Waits until everything written has left the port.
    bool Drain();
    bool InputWaiting() const;

    // GetLastError() of the last failing call.
    int LastError() const { return static_cast<int>(m_lastError); }

    // Opens `device` as Open does, without changing its state, and closes it again: what an Open would meet.
    static PortCause Probe(const std::string& device);
    // The cause of an Open result with the system error it left (LastError).
    static PortCause CauseOf(int openResult, DWORD error);
    // The user's words for PortCause::NoPermission at `port`.
    static std::string NoPermissionText(const std::string& port);

private:
    bool SetReadWait(DWORD milliseconds);
    // Bytes received and not read yet.
    DWORD Queued() const;
    // One ReadFile of at most `max` bytes under the read wait `waitMs`.
    long ReadSome(uint8_t* buffer, size_t max, DWORD waitMs);
    bool Fail();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::string m_device;
    DCB m_savedState{};
    COMMTIMEOUTS m_savedTimeouts{};
    DWORD m_readWaitMs = 0; // total read constant in force
    DWORD m_lastError = 0;
};

} // namespace platform
