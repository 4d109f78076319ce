// Serial transport of the bus: one port opened by COM number, raw 8N1, single-byte reads that wait at most
// the reply time-out the caller hands over for each byte. The settings found at open are written back at
// close.
#pragma once

#include "Link.h"
#include "QuietLine.h"
#include "SerialPort.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace tarnet {

class CSerialLink final : public ILink {
public:
    // Per-byte wait of a port just opened, until the first drain or reply time-out setting applies the
    // caller's.
    static constexpr int kOpenReadTimeoutMs = 3000;
    static constexpr int kDrainReadTimeoutMs = 20;
    static constexpr int kBusyLineLimitMs = platform::kBusyLineLimitMs;
    // Longest piece of a read wait that can be cut short.
    static constexpr int kReadSliceMs = 20;
    // Bytes one collection reads at most before it gives up on a line that never ends a frame.
    static constexpr size_t kCollectLimit = 1024;

    // 1 when open (also when it already was), 0 on failure; the reason stays in LastError().
    int32_t Open(int32_t port, int32_t baud);
    // 1 when nothing was open, else 1 or 0 by the result of closing.
    int32_t Close() override;
    bool IsOpen() const { return m_port.IsOpen(); }
    int32_t SetBaud(int32_t baud);
    // A new reply time-out was set: an open port waits the caller's from now on. Always 1: the wait is ours,
    // not the driver's, so an open port always accepts it.
    int32_t ReplyTimeoutSet();
    // The wait for each byte when the caller's reply time-out is `replyTimeoutMs`.
    int ByteWaitMs(int32_t replyTimeoutMs) const;
    // One byte within `waitMs`. With `keepWaiting` the wait is cut into short slices and ends early once the
    // flag is clear.
    bool ReadByte(uint8_t& byte, int waitMs, const std::atomic<int32_t>* keepWaiting = nullptr);
    // True when received bytes wait to be read.
    bool InputWaiting();
    // Bytes written: the write waits at most 1000 ms plus 1000 ms per byte.
    size_t Write(std::span<const uint8_t> frame);
    // Waits until earlier output has left, then throws away stale input until nothing has come for `quietMs`;
    // the caller's reply time-out applies from then on. Input still arriving `boundMs` after the start fails
    // the drain: false, the line is busy with foreign traffic.
    bool Drain(int quietMs = kDrainReadTimeoutMs, int boundMs = kBusyLineLimitMs);

    // The link's part in an exchange and in listening (Link.h).
    bool PortClosed() const override { return !IsOpen(); }
    int CleanQuietMs() const override { return kDrainReadTimeoutMs; }
    int32_t LineBaud() const override { return Baud(); }
    bool DropStaleInput(QuietWait wait) override { return Drain(wait.quietMs, wait.boundMs); }
    bool Send(std::span<const uint8_t> frame) override { return Write(frame) == frame.size(); }
    std::span<const uint8_t> CollectReply(int32_t replyTimeoutMs) override {
        return Collect(ByteWaitMs(replyTimeoutMs), nullptr);
    }
    std::span<const uint8_t> CollectMessage(const std::atomic<int32_t>& running,
                                            int32_t replyTimeoutMs) override {
        return Collect(ByteWaitMs(replyTimeoutMs), &running);
    }
    // A serial port keeps its pending input in the system's buffer.
    bool InputPending() override { return InputWaiting(); }
    long ReadSome(std::span<uint8_t> buffer, int waitMs) override;
    // The line rate of the open port (0 when none is open).
    int32_t Baud() const { return m_port.IsOpen() ? m_baud : 0; }
    const std::string& Device() const { return m_port.Device(); }
    int LastError() const { return m_lastError; }

private:
    // One frame, each byte within `byteWaitMs`; a start byte starts the frame again. With `keepWaiting` the
    // collection also ends as soon as the flag is clear.
    std::span<const uint8_t> Collect(int byteWaitMs, const std::atomic<int32_t>* keepWaiting);

    platform::SerialPort m_port;
    FrameCollector m_collector{FrameCollector::Mode::Restart};
    // The port was opened and neither a drain nor a time-out setting came since. Written by the host's
    // time-out setting while a listener may be reading.
    std::atomic<bool> m_justOpened{false};
    int m_lastError = 0;
    int32_t m_baud = 0;
};

} // namespace tarnet
