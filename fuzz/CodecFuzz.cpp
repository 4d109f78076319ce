// Bus frame codec: the frame collector in both modes, decoding with every option, and encode-decode round
// trips of arbitrary bodies. Input: one byte of options, then the bytes.
#include "FrameCodec.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <span>

using namespace tarnet;

namespace {

void CheckCollector(FrameCollector::Mode mode, std::span<const uint8_t> stream) {
    FrameCollector collector(mode);
    for (uint8_t b : stream) {
        if (collector.Feed(b)) {
            break;
        }
    }
    const Bytes& frame = collector.Frame();
    FUZZ_CHECK(frame.size() <= kMaxFrameLength);
    // An end byte is the frame's last byte and its only one, and completes it.
    FUZZ_CHECK(std::count(frame.begin(), frame.end(), kEndByte) <= 1);
    if (!frame.empty()) {
        FUZZ_CHECK(collector.Complete() == (frame.back() == kEndByte));
    }
    if (mode == FrameCollector::Mode::Restart && frame.size() > 1) {
        FUZZ_CHECK(std::none_of(frame.begin() + 1, frame.end(), IsStartByte));
    }
}

void CheckDecode(std::span<const uint8_t> received, const DecodeOptions& options) {
    const DecodedReply decoded = DecodeFrame(received, options);
    if (decoded.status != DecodeStatus::Ok) {
        FUZZ_CHECK(decoded.reply.empty());
        return;
    }
    FUZZ_CHECK(!decoded.reply.empty() && IsStartByte(decoded.reply[0]));
    FUZZ_CHECK(decoded.reply.size() + 3 <= received.size());
}

// Whatever body and routing: the frame stays in its limit, carries no reserved byte inside when stuffed, and
// decodes back to the body the reader receives.
void CheckRoundTrip(std::span<const uint8_t> body, Routing routing, Stuffing stuffing) {
    const Bytes wire = EncodeFrame(body, routing, stuffing);
    if (wire.empty()) {
        return;
    }
    FUZZ_CHECK(wire.size() <= kMaxFrameLength);
    FUZZ_CHECK(wire[0] == kPreamble && wire[1] == kPreamble && wire[2] == kStartByte &&
               wire.back() == kEndByte);
    Bytes expected = {kStartByte};
    if (routing.on) {
        expected.insert(expected.end(), {routing.router, body[1], kRoutingCommand, body[0]});
        expected.insert(expected.end(), body.begin() + 2, body.end());
    } else {
        expected.insert(expected.end(), body.begin(), body.end());
    }
    const DecodedReply decoded = DecodeFrame(wire, {2, false, stuffing});
    FUZZ_CHECK(decoded.status == DecodeStatus::Ok);
    FUZZ_CHECK(decoded.reply == expected);
    if (stuffing == Stuffing::On) {
        const auto inside = std::span(wire).subspan(3, wire.size() - 4);
        FUZZ_CHECK(std::none_of(inside.begin(), inside.end(),
                                [](uint8_t b) { return IsStartByte(b) || b == kEndByte; }));
        // A serial line collects the frame from its start byte on.
        FrameCollector collector(FrameCollector::Mode::Restart);
        for (uint8_t b : wire) {
            collector.Feed(b);
        }
        FUZZ_CHECK(collector.Complete() && collector.Frame() == Bytes(wire.begin() + 2, wire.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t options = data[0];
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    const Stuffing stuffing = (options & 0x04) != 0 ? Stuffing::Off : Stuffing::On;

    CheckCollector(FrameCollector::Mode::Restart, bytes);
    CheckCollector(FrameCollector::Mode::Stream, bytes);
    CheckDecode(bytes, {(options & 0x01) != 0 ? kAllPreamble : 2, (options & 0x02) != 0, stuffing});
    CheckRoundTrip(bytes, {(options & 0x08) != 0, bytes[0]}, stuffing);
    return 0;
}
