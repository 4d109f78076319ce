// A small serial-port kit: an I/O base and a serial port that opens a device by name with its line settings,
// reads what has arrived without blocking, writes with a time-out and closes, restoring the line settings.
// Not part of wxWidgets and needs nothing of it; it runs over the POSIX serial back end.
#pragma once

#include <cstddef>
#include <string>

#include "PosixSerial.h"

enum wxParity { wxPARITY_NONE, wxPARITY_ODD, wxPARITY_EVEN };

// Line settings for wxSerialPort::Open.
struct wxSerialPort_DCS {
    int baud = 38400;
    wxParity parity = wxPARITY_NONE;
    int wordlen = 8;
    int stopbits = 1;
    bool rtscts = false;
    bool xonxoff = false;
};

class wxIOBase {
public:
    virtual ~wxIOBase() = default;
    // 0 or more: open. -2: the device opened but its settings could not be applied. Other negatives: failure.
    virtual int Open(const char* devname, void* dcs = nullptr) = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;
    // What has arrived, at most `len` bytes, without waiting: the count, 0 when nothing, negative on failure.
    virtual int Read(char* buf, size_t len) = 0;
    // Writes all `len` bytes unless `timeoutMs` runs out first: the count written, negative on failure.
    virtual int Writev(const char* buf, size_t len, unsigned int timeoutMs) = 0;
};

class wxSerialPort : public wxIOBase {
public:
    wxSerialPort() = default;
    ~wxSerialPort() override;
    wxSerialPort(const wxSerialPort&) = delete;
    wxSerialPort& operator=(const wxSerialPort&) = delete;

    // `devname` is "com<n>" for COM port n (mapped to a device as platform::ComPortDevice says) or a device
    // path. `dcs` points to a wxSerialPort_DCS; none means 38400 8N1.
    int Open(const char* devname, void* dcs = nullptr) override;
    int Close() override;
    bool IsOpen() const override { return m_serial.IsOpen(); }
    int Read(char* buf, size_t len) override;
    // Waits up to `timeoutMs` for input, then reads what has arrived: the count, 0 on time-out, negative on
    // failure.
    int Read(char* buf, size_t len, int timeoutMs);
    int Writev(const char* buf, size_t len, unsigned int timeoutMs) override;

    // The device path that the last Open tried, and errno of its failure.
    const std::string& DevicePath() const { return m_path; }
    int LastError() const { return m_serial.LastError(); }

    // The device path that a "com<n>" name or a path stands for; empty when COM port n has no device.
    static std::string DevicePathOf(const char* devname);

private:
    platform::PosixSerial m_serial;
    std::string m_path;
};
