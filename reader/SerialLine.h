// The serial line of a reader that the reader object talks to itself (SCEMTEC, HARTING, METRATEC): the port
// opened by COM number at the line rate of the reader's row, cleared of stale input before each request, and
// replies read with the port's timed poll() read until the reader's own finder says a whole reply is in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "QuietLine.h"
#include "wxSerialPort.h"

// What tells the serial lines of the readers apart besides their framing.
struct SerialLineRow {
    int baud;
    int pauseMs;              // between writing a request and reading its reply
    size_t replyMax;          // bytes of one reply at most
    const char* powerOffText; // logged when the port opened but its settings could not be applied
};

class CSerialLine {
public:
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr int kWriteTimeoutMs = 1000;

    enum class Sent { Yes, Failed, LineBusy };

    explicit CSerialLine(const SerialLineRow& row) : m_row(row) {}
    const SerialLineRow& Row() const { return m_row; }

    // COM port `port` at the row's line rate, 8N1 without handshake: the serial kit's open result (0 or more
    // open, -2 when the settings could not be applied, other negatives for other failures).
    int Open(int port);
    void Close() { m_port.Close(); }

    // Drops stale input as the line's backlog says, writes the request and waits the row's pause. LineBusy
    // when input never stopped (nothing was sent), Failed when the write failed.
    Sent Send(std::span<const uint8_t> request);

    // Reads into `buffer` until `complete(received)` finds a whole reply in what has arrived (asked after
    // every read that brings bytes), the row's reply maximum has arrived, the port fails or the read time-out
    // runs out. Returns the count received.
    template <typename Complete> size_t Read(uint8_t* buffer, Complete&& complete) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        size_t received = 0;
        while (received < m_row.replyMax) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            const int n = m_port.Read(reinterpret_cast<char*>(buffer + received), m_row.replyMax - received,
                                      static_cast<int>(left.count()));
            if (n < 0) {
                break;
            }
            received += static_cast<size_t>(n);
            if (n > 0 && complete(received)) {
                break;
            }
        }
        return received;
    }

    // A whole, checked reply came: only input already waiting is stale before the next request.
    void ReplyChecked() { m_backlog = platform::LineBacklog::Clean; }
    // No usable reply came: the right one may still be on its way.
    void ReplyMissed() { m_backlog = platform::LineBacklog::LateReply; }

private:
    SerialLineRow m_row;
    wxSerialPort m_port;
    platform::LineBacklog m_backlog = platform::LineBacklog::Unknown;
};

// Whether the byte `distance` places before the end of the `received` bytes of `buffer` is `terminator`: the
// end of a reply whose end byte comes `distance` - 1 bytes before its last.
inline bool EndsWith(const uint8_t* buffer, size_t received, uint8_t terminator, size_t distance) {
    return received >= distance && buffer[received - distance] == terminator;
}
