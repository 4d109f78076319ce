// Bus frame codec of the QRD500 reader family: checksum, byte stuffing, routing wrapper, frame collection.
// Pure code with no I/O. The HARTING backend of the application sends the same frames without stuffing and
// uses the same checksum, so every step here can run with stuffing switched off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnet {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPreamble = 0xFF;
constexpr uint8_t kStartByte = 0xFD;
constexpr uint8_t kAltStartByte = 0xFB; // accepted when receiving, never sent
constexpr uint8_t kEndByte = 0xFE;
constexpr uint8_t kStuffPrefix = 0xF8;
constexpr uint8_t kRoutingCommand = 0x32;

// A request frame on the wire and a received frame (start to end byte) are at most this long.
constexpr size_t kMaxFrameLength = 255;

// CRC-16/KERMIT (reflected 0x8408, initial 0, no final XOR), worked on the two bytes the readers use.
// The low byte of the value is the half sent first on the wire.
struct Crc16Value {
    uint8_t lo = 0;
    uint8_t hi = 0;
    bool operator==(const Crc16Value&) const = default;
};
// The checksum of the byte values alone, one step of the update per byte value: computed at compile time.
struct Crc16Table {
    uint16_t step[256];
};
constexpr Crc16Table MakeCrc16Table() {
    Crc16Table table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1;
        }
        table.step[value] = static_cast<uint16_t>(crc);
    }
    return table;
}
inline constexpr Crc16Table kCrc16Table = MakeCrc16Table();

inline Crc16Value Crc16Update(Crc16Value crc, uint8_t byte) {
    const uint16_t step = kCrc16Table.step[static_cast<uint8_t>(crc.lo ^ byte)];
    return {static_cast<uint8_t>(crc.hi ^ step), static_cast<uint8_t>(step >> 8)};
}
Crc16Value Crc16(std::span<const uint8_t> bytes, Crc16Value initial = {});

struct Routing {
    bool on = false;
    uint8_t router = 0x00;
};

enum class Stuffing { On, Off };

bool IsStartByte(uint8_t b);

// Appends `b` to `out`, as two bytes when it is one of the reserved values.
void StuffByte(uint8_t b, Bytes& out);

// Wire bytes of a request: FF FF FD, body and checksum (stuffed unless switched off), FE. The body is
// [destination, source, command, data...]; with routing on it travels as command 0x32 to the router.
// Empty when the body is shorter than 3 bytes or the frame would exceed kMaxFrameLength.
Bytes EncodeFrame(std::span<const uint8_t> body, Routing routing = {}, Stuffing stuffing = Stuffing::On);
// The same into `out`: the frame's length, 0 (nothing usable in `out`) when EncodeFrame would be empty.
size_t EncodeFrameInto(std::span<const uint8_t> body, std::span<uint8_t, kMaxFrameLength> out,
                       Routing routing = {}, Stuffing stuffing = Stuffing::On);

// Frame contents without stuffing: the bytes between the start byte and the end byte are unstuffed
// (F8 00..03 map back, F8 with any other byte vanishes with that byte, a trailing F8 vanishes).
Bytes UnstuffFrame(std::span<const uint8_t> frame);

enum class DecodeStatus { Ok, NotAFrame, BadChecksum };

struct DecodedReply {
    DecodeStatus status = DecodeStatus::NotAFrame;
    // [start, destination, source, command, status, data...] without checksum and end byte.
    Bytes reply;
};

// Every leading 0xFF is dropped when maxLeadingPreamble is kAllPreamble.
constexpr size_t kAllPreamble = static_cast<size_t>(-1);

struct DecodeOptions {
    size_t maxLeadingPreamble = 2;
    bool routed = false; // drop the router's three bytes at offsets 2..4
    Stuffing stuffing = Stuffing::On;
};

// Decodes a received frame: optional leading 0xFF bytes, start byte, body, checksum, 0xFE.
// NotAFrame when the bytes after the preamble do not begin with a start byte, when there is no end byte or
// not enough bytes for a start byte and a checksum, or when a routed reply is too short to hold the router's
// bytes.
DecodedReply DecodeFrame(std::span<const uint8_t> received, const DecodeOptions& options = {});

// The same into `out`, which holds a frame of kMaxFrameLength bytes; a longer `received` is NotAFrame.
struct DecodedLength {
    DecodeStatus status = DecodeStatus::NotAFrame;
    size_t length = 0; // of the reply in `out` when Ok
};
DecodedLength DecodeFrameInto(std::span<const uint8_t> received, std::span<uint8_t, kMaxFrameLength> out,
                              const DecodeOptions& options = {});

// Number of leading 0xFF bytes that a decode with this limit would drop.
size_t LeadingPreambleCount(std::span<const uint8_t> received, size_t maxLeadingPreamble);

// Collects one frame from a byte stream. In Restart mode (serial lines) a start byte restarts the frame at
// position 0; in Stream mode (TCP, radio) every byte from the first one is kept. Both end at the first 0xFE.
// A frame that grows past kMaxFrameLength before its end byte is discarded: Frame() is then empty.
class FrameCollector {
public:
    enum class Mode { Restart, Stream };
    // The frame's room is taken here once: collecting never allocates.
    explicit FrameCollector(Mode mode) : m_mode(mode) { m_frame.reserve(kMaxFrameLength); }

    // Takes one byte; true once the end byte has been taken.
    bool Feed(uint8_t b);
    bool Complete() const { return m_complete; }
    bool Overflowed() const { return m_overflowed; }
    // The collected bytes; empty after an overflow. Without an end byte the frame is incomplete.
    const Bytes& Frame() const { return m_frame; }
    void Reset();

private:
    Mode m_mode;
    Bytes m_frame;
    bool m_complete = false;
    bool m_overflowed = false;
};

} // namespace tarnet
