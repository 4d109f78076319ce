#include "FrameCodec.h"

#include <algorithm>
#include <array>

namespace tarnet {

Crc16Value Crc16(std::span<const uint8_t> bytes, Crc16Value initial) {
    Crc16Value crc = initial;
    for (uint8_t b : bytes) {
        crc = Crc16Update(crc, b);
    }
    return crc;
}

bool IsStartByte(uint8_t b) {
    return b == kStartByte || b == kAltStartByte;
}

namespace {

// The code that follows the prefix for a reserved value, or -1 for a byte that travels as it is; one table
// lookup per byte.
constexpr std::array<int8_t, 256> kStuffCodes = [] {
    std::array<int8_t, 256> codes{};
    codes.fill(-1);
    codes[kStuffPrefix] = 0x00;
    codes[kAltStartByte] = 0x01;
    codes[kStartByte] = 0x02;
    codes[kEndByte] = 0x03;
    return codes;
}();

constexpr int StuffCode(uint8_t b) {
    return kStuffCodes[b];
}

} // namespace

void StuffByte(uint8_t b, Bytes& out) {
    const int code = StuffCode(b);
    if (code < 0) {
        out.push_back(b);
    } else {
        out.insert(out.end(), {kStuffPrefix, static_cast<uint8_t>(code)});
    }
}

size_t EncodeFrameInto(std::span<const uint8_t> body, std::span<uint8_t, kMaxFrameLength> out,
                       Routing routing, Stuffing stuffing) {
    if (body.size() < 3) {
        return 0;
    }
    out[0] = kPreamble;
    out[1] = kPreamble;
    out[2] = kStartByte;
    size_t length = 3;
    Crc16Value crc = Crc16Update({}, kStartByte);
    // Room is left for the end byte after every byte written.
    const auto put = [&](uint8_t b) {
        const int code = stuffing == Stuffing::On ? StuffCode(b) : -1;
        if (code >= 0) {
            if (length + 3 > kMaxFrameLength) {
                return false;
            }
            out[length++] = kStuffPrefix;
            out[length++] = static_cast<uint8_t>(code);
        } else {
            if (length + 2 > kMaxFrameLength) {
                return false;
            }
            out[length++] = b;
        }
        return true;
    };
    const auto putChecked = [&](uint8_t b) {
        crc = Crc16Update(crc, b);
        return put(b);
    };
    bool fits = true;
    if (routing.on) {
        for (uint8_t b : {routing.router, body[1], kRoutingCommand, body[0]}) {
            fits = fits && putChecked(b);
        }
        body = body.subspan(2);
    }
    for (size_t i = 0; i < body.size() && fits; ++i) {
        fits = putChecked(body[i]);
    }
    const Crc16Value sum = crc;
    if (!fits || !put(sum.lo) || !put(sum.hi)) {
        return 0;
    }
    out[length++] = kEndByte;
    return length;
}

Bytes EncodeFrame(std::span<const uint8_t> body, Routing routing, Stuffing stuffing) {
    uint8_t wire[kMaxFrameLength];
    const size_t length = EncodeFrameInto(body, wire, routing, stuffing);
    return Bytes(wire, wire + length);
}

namespace {

// Hands `take` the bytes of `frame` after its start byte with the stuffing undone; `frame` ends before the
// end byte. A prefix with an unknown code stands for nothing; a trailing prefix ends the frame.
template <typename Take> void UnstuffInner(std::span<const uint8_t> frame, Take&& take) {
    static constexpr uint8_t kRestored[] = {kStuffPrefix, kAltStartByte, kStartByte, kEndByte};
    for (size_t i = 1; i < frame.size(); ++i) {
        if (frame[i] != kStuffPrefix) {
            take(frame[i]);
            continue;
        }
        if (i + 1 >= frame.size()) {
            break;
        }
        const uint8_t code = frame[++i];
        if (code < 4) {
            take(kRestored[code]);
        }
    }
}

} // namespace

Bytes UnstuffFrame(std::span<const uint8_t> frame) {
    Bytes out;
    if (frame.empty()) {
        return out;
    }
    out.reserve(frame.size());
    out.push_back(frame.front());
    const bool hasEnd = frame.size() >= 2 && frame.back() == kEndByte;
    const size_t innerEnd = hasEnd ? frame.size() - 1 : frame.size();
    UnstuffInner(frame.first(innerEnd), [&](uint8_t b) { out.push_back(b); });
    if (hasEnd) {
        out.push_back(kEndByte);
    }
    return out;
}

size_t LeadingPreambleCount(std::span<const uint8_t> received, size_t maxLeadingPreamble) {
    size_t n = 0;
    while (n < received.size() && n < maxLeadingPreamble && received[n] == kPreamble) {
        ++n;
    }
    return n;
}

namespace {

// Decodes into `out`, which has room for every byte of the frame in `received`.
DecodedLength DecodeInto(std::span<const uint8_t> received, std::span<uint8_t> out,
                         const DecodeOptions& options) {
    DecodedLength result;
    const auto frame = received.subspan(LeadingPreambleCount(received, options.maxLeadingPreamble));
    if (frame.empty() || !IsStartByte(frame.front()) || frame.back() != kEndByte ||
        out.size() < frame.size()) {
        return result;
    }
    // Start byte, body and checksum without stuffing; over all of them the checksum comes out 0 when the
    // checksum bytes fit the rest.
    size_t n = 0;
    Crc16Value crc;
    const auto take = [&](uint8_t b) {
        out[n++] = b;
        crc = Crc16Update(crc, b);
    };
    take(frame.front());
    const size_t innerEnd = frame.size() - 1;
    if (options.stuffing == Stuffing::On) {
        UnstuffInner(frame.first(innerEnd), take);
    } else {
        for (size_t i = 1; i < innerEnd; ++i) {
            take(frame[i]);
        }
    }
    // Start byte and checksum at least (with the end byte, four bytes).
    if (n < 3) {
        return result;
    }
    if (crc != Crc16Value{}) {
        result.status = DecodeStatus::BadChecksum;
        return result;
    }
    n -= 2;
    if (options.routed) {
        if (n < 5) {
            return result;
        }
        std::copy(out.begin() + 5, out.begin() + static_cast<long>(n), out.begin() + 2);
        n -= 3;
    }
    result.status = DecodeStatus::Ok;
    result.length = n;
    return result;
}

} // namespace

DecodedLength DecodeFrameInto(std::span<const uint8_t> received, std::span<uint8_t, kMaxFrameLength> out,
                              const DecodeOptions& options) {
    return DecodeInto(received, out, options);
}

DecodedReply DecodeFrame(std::span<const uint8_t> received, const DecodeOptions& options) {
    Bytes plain(received.size());
    const DecodedLength decoded = DecodeInto(received, plain, options);
    plain.resize(decoded.length);
    return {decoded.status, std::move(plain)};
}

bool FrameCollector::Feed(uint8_t b) {
    if (m_complete) {
        return true;
    }
    if (m_mode == Mode::Restart && IsStartByte(b)) {
        m_frame.clear();
        m_overflowed = false;
    }
    if (m_overflowed) {
        m_complete = b == kEndByte;
        return m_complete;
    }
    m_frame.push_back(b);
    if (b == kEndByte) {
        m_complete = true;
    } else if (m_frame.size() >= kMaxFrameLength) {
        // Room for the end byte is gone: the frame cannot be valid.
        m_frame.clear();
        m_overflowed = true;
    }
    return m_complete;
}

void FrameCollector::Reset() {
    m_frame.clear();
    m_complete = false;
    m_overflowed = false;
}

} // namespace tarnet
