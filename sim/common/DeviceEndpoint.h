// Where a simulated reader meets the program under test: the master side of a pseudo-terminal (the program
// opens the slave's path like a serial port) or a TCP listener on the loopback address. Each endpoint runs
// one thread that hands every received byte to a protocol handler and writes the handler's answers back,
// optionally paced at a baud rate. The handler knows nothing about the endpoint kind.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace sim {

// What a handler may do with the line while it is being called.
class DeviceOutput {
public:
    virtual ~DeviceOutput() = default;
    // Sends bytes to the program under test (paced when the endpoint has a baud rate). Dropped silently when
    // nobody is connected or the endpoint is stopping.
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    // Waits, for late or piecewise answers. Returns false at once when the endpoint is stopping.
    virtual bool Pause(std::chrono::milliseconds duration) = 0;
    // Throws away what the program under test sent and the device has not taken yet.
    virtual void DropInput() {}
    // The device goes away: a pseudo-terminal closes both its sides (the program's end hangs up), a TCP
    // connection closes (the listener stays, a client may connect again). Later writes are dropped.
    virtual void HangUp() {}
};

// The protocol side of a simulated device. All calls come from the endpoint's one thread, in order.
class DeviceHandler {
public:
    virtual ~DeviceHandler() = default;
    // Bytes as they arrived (any split); answers go through `out`.
    virtual void OnBytes(std::span<const uint8_t> bytes, DeviceOutput& out) = 0;
    // Called about every EndpointOptions::tick while the line is idle, for devices that talk on their own.
    virtual void OnTick(DeviceOutput& /*out*/) {}
    // A TCP client connected or went away: input collected so far belongs to nobody.
    virtual void OnPeerChanged() {}
};

struct EndpointOptions {
    int baud = 0; // 0: bytes go both ways at once; otherwise paced at 10 bits per byte
    std::chrono::milliseconds tick{10};
};

class DeviceEndpoint {
public:
    // A new pseudo-terminal in raw mode, served at once. Null when no pseudo-terminal could be had.
    static std::unique_ptr<DeviceEndpoint> OpenPty(DeviceHandler& handler, EndpointOptions options = {});
    // A TCP listener on 127.0.0.1; port 0 picks a free port. One client is served at a time; a new client
    // replaces the old one. Null when the port cannot be bound.
    static std::unique_ptr<DeviceEndpoint> ListenTcp(DeviceHandler& handler, uint16_t port = 0,
                                                     EndpointOptions options = {});

    ~DeviceEndpoint();
    DeviceEndpoint(const DeviceEndpoint&) = delete;
    DeviceEndpoint& operator=(const DeviceEndpoint&) = delete;

    // Path of the pseudo-terminal's slave side, to hand to the program under test ("" for TCP).
    const std::string& DevicePath() const { return m_devicePath; }
    // Bound TCP port (0 for a pseudo-terminal).
    uint16_t Port() const { return m_port; }
    // Bytes that crossed the line so far, both ways: what a line at a baud rate needs 10 bits for each.
    uint64_t LineBytes() const { return m_bytesIn.load() + m_bytesOut.load(); }
    // Ends the thread and closes every descriptor; a handler call under way finishes first (its pauses end
    // at once). Safe to call twice.
    void Stop();

private:
    class Output;
    enum class Kind { Pty, Tcp };

    DeviceEndpoint(DeviceHandler& handler, EndpointOptions options, Kind kind);
    void Run();
    void ServeInput(int fd);
    // On a paced line bytes come no faster than the line rate: waits until the last of `count` bytes read
    // now has come in.
    void AwaitArrival(size_t count);
    bool WaitStop(std::chrono::milliseconds duration);

    DeviceHandler& m_handler;
    EndpointOptions m_options;
    Kind m_kind;
    int m_masterFd = -1; // pty master
    int m_slaveFd = -1;  // kept open so that the master never sees a hang-up
    int m_listenFd = -1; // tcp listener
    int m_clientFd = -1; // tcp client being served
    int m_wakeFd = -1;   // eventfd that wakes the thread for Stop
    std::string m_devicePath;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_bytesIn{0}, m_bytesOut{0};
    std::chrono::steady_clock::time_point m_inputDue{}; // when the input read so far has all come in
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::thread m_thread;
};

} // namespace sim
