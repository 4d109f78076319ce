/*
 * Builds wire frames from request bodies and turns received bytes back into checked replies. On
 * the way out the checksum is computed over the plain bytes and stuffing comes last; on the way in
 * DecodeFrame undoes this in reverse: skip the preamble, unstuff, verify the checksum, then cut
 * the routing bytes. FrameCollector works ahead of decoding and cuts a byte stream into frames at
 * the end byte. It alone keeps state between calls, so it needs a Reset before the next frame.
 */
#include "FrameCodec.h"

namespace tarnet {

// One step of the bit-reflected CRC-CCITT, done with shifts in place of a table. From {0, 0} the
// byte 0x01 gives t = 0x11, so lo = 0x01 ^ 0x88 = 0x89 and hi = 0x11.
Crc16Value Crc16Update(Crc16Value crc, uint8_t byte) {
    uint8_t t = crc.lo ^ byte;
    t = static_cast<uint8_t>(t ^ (t << 4));
    const uint8_t lo = static_cast<uint8_t>(crc.hi ^ (t >> 4) ^ (t << 3));
    const uint8_t hi = static_cast<uint8_t>(t ^ (t >> 5));
    return {lo, hi};
}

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

// The second byte of each pair is an index into kRestored in UnstuffFrame, so the two orders must
// stay the same. The prefix itself needs a code too, or a plain prefix byte would be read as the
// start of a pair.
void StuffByte(uint8_t b, Bytes& out) {
    switch (b) {
    case kStuffPrefix:
        out.insert(out.end(), {kStuffPrefix, 0x00});
        break;
    case kAltStartByte:
        out.insert(out.end(), {kStuffPrefix, 0x01});
        break;
    case kStartByte:
        out.insert(out.end(), {kStuffPrefix, 0x02});
        break;
    case kEndByte:
        out.insert(out.end(), {kStuffPrefix, 0x03});
        break;
    default:
        out.push_back(b);
    }
}

Bytes EncodeFrame(std::span<const uint8_t> body, Routing routing, Stuffing stuffing) {
    if (body.size() < 3) {
        return {};
    }
    Bytes unstuffed;
    unstuffed.reserve(body.size() + 6);
    unstuffed.push_back(kStartByte);
    if (routing.on) {
        // The router takes the address place and the real destination, body[0], moves behind the
        // routing command. This happens before the checksum, which therefore covers the routed
        // form.
        unstuffed.insert(unstuffed.end(), {routing.router, body[1], kRoutingCommand, body[0]});
        unstuffed.insert(unstuffed.end(), body.begin() + 2, body.end());
    } else {
        unstuffed.insert(unstuffed.end(), body.begin(), body.end());
    }
    const Crc16Value crc = Crc16(unstuffed);
    unstuffed.push_back(crc.lo);
    unstuffed.push_back(crc.hi);

    Bytes wire = {kPreamble, kPreamble, kStartByte};
    // Index 0 is left out because the start byte already went out raw. The checksum bytes do pass
    // through stuffing, as they can equal a control byte.
    for (size_t i = 1; i < unstuffed.size(); ++i) {
        if (stuffing == Stuffing::On) {
            StuffByte(unstuffed[i], wire);
        } else {
            wire.push_back(unstuffed[i]);
        }
        // The extra one is the end byte still to come. Stuffing can double a byte, so the length
        // is known only here.
        if (wire.size() + 1 > kMaxFrameLength) {
            return {};
        }
    }
    wire.push_back(kEndByte);
    return wire;
}

Bytes UnstuffFrame(std::span<const uint8_t> frame) {
    Bytes out;
    if (frame.empty()) {
        return out;
    }
    out.reserve(frame.size());
    out.push_back(frame.front());
    const bool hasEnd = frame.size() >= 2 && frame.back() == kEndByte;
    const size_t innerEnd = hasEnd ? frame.size() - 1 : frame.size();
    for (size_t i = 1; i < innerEnd; ++i) {
        if (frame[i] != kStuffPrefix) {
            out.push_back(frame[i]);
            continue;
        }
        if (i + 1 >= innerEnd) {
            break; // a trailing prefix has nothing to stand for
        }
        static constexpr uint8_t kRestored[] = {kStuffPrefix, kAltStartByte, kStartByte, kEndByte};
        const uint8_t code = frame[++i];
        // A code above 3 stands for nothing: prefix and code are both dropped, and the checksum
        // test is left to judge the rest.
        if (code < 4) {
            out.push_back(kRestored[code]);
        }
    }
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

DecodedReply DecodeFrame(std::span<const uint8_t> received, const DecodeOptions& options) {
    DecodedReply result;
    const auto frame = received.subspan(LeadingPreambleCount(received, options.maxLeadingPreamble));
    if (frame.empty() || !IsStartByte(frame.front()) || frame.back() != kEndByte) {
        return result;
    }
    Bytes plain = options.stuffing == Stuffing::On ? UnstuffFrame(frame) : Bytes(frame.begin(), frame.end());
    // Start byte, checksum and end byte at least.
    if (plain.size() < 4) {
        return result;
    }
    const size_t n = plain.size();
    // The last three bytes are checksum low, checksum high and end byte; the sum covers everything
    // before them, start byte included.
    const Crc16Value crc = Crc16(std::span(plain).first(n - 3));
    if (crc.lo != plain[n - 3] || crc.hi != plain[n - 2]) {
        result.status = DecodeStatus::BadChecksum;
        return result;
    }
    plain.resize(n - 3);
    if (options.routed) {
        if (plain.size() < 5) {
            return result;
        }
        // Removes indexes 2 to 4, so {s, a, b, c, d, e} becomes {s, a, e} and routed replies have
        // the same layout as direct ones.
        plain.erase(plain.begin() + 2, plain.begin() + 5);
    }
    result.status = DecodeStatus::Ok;
    result.reply = std::move(plain);
    return result;
}

bool FrameCollector::Feed(uint8_t b) {
    if (m_complete) {
        return true;
    }
    if (m_mode == Mode::Restart && IsStartByte(b)) {
        m_frame.clear();
        m_overflowed = false;
    }
    // After an overflow the bytes are discarded up to the end byte, which then completes an empty
    // frame. In Restart mode a start byte ends this state early.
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
