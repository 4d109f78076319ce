#include "FrameCodec.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnet;

namespace {

Bytes Body(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

} // namespace

TEST(Crc16, CheckValueAndHalves) {
    const std::string check = "123456789";
    const auto crc = Crc16(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size()));
    EXPECT_EQ(crc.lo, 0x89);
    EXPECT_EQ(crc.hi, 0x21);
    // Byte by byte from a running value gives the same as one pass.
    Crc16Value running;
    for (char c : check) {
        running = Crc16Update(running, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(running, crc);
}

struct EncodeCase {
    const char* name;
    Bytes body;
    Routing routing;
    Stuffing stuffing;
    Bytes wire;
};
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodeFrameTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFrameTest, WireBytes) {
    const auto& c = GetParam();
    EXPECT_EQ(EncodeFrame(c.body, c.routing, c.stuffing), c.wire);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedFrames, EncodeFrameTest,
    ::testing::Values(EncodeCase{"ResetReader1",
                                 Body({0x01, 0x11, 0x01}),
                                 {},
                                 Stuffing::On,
                                 Body({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x01, 0xB8, 0x3B, 0xFE})},
                      EncodeCase{"VersionSelector0",
                                 Body({0x01, 0x11, 0x02, 0x00}),
                                 {},
                                 Stuffing::On,
                                 Body({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x02, 0x00, 0x90, 0x13, 0xFE})},
                      EncodeCase{"ChecksumHighByteStuffed",
                                 Body({0x09, 0x11, 0x01}),
                                 {},
                                 Stuffing::On,
                                 Body({0xFF, 0xFF, 0xFD, 0x09, 0x11, 0x01, 0x7A, 0xF8, 0x02, 0xFE})},
                      EncodeCase{"CarrierOn",
                                 Body({0x01, 0x11, 0x81, 0xFF}),
                                 {},
                                 Stuffing::On,
                                 Body({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x81, 0xFF, 0x4C, 0xBA, 0xFE})},
                      EncodeCase{"CarrierOff",
                                 Body({0x01, 0x11, 0x81, 0x00}),
                                 {},
                                 Stuffing::On,
                                 Body({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x81, 0x00, 0x34, 0xB5, 0xFE})},
                      // The application's unstuffed frames to reader 63 from 17.
                      EncodeCase{"UnstuffedVersion",
                                 Body({0x3F, 0x11, 0x02}),
                                 {},
                                 Stuffing::Off,
                                 Body({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x02, 0x96, 0x9F, 0xFE})},
                      EncodeCase{"UnstuffedCarrierOn",
                                 Body({0x3F, 0x11, 0x81, 0xFF}),
                                 {},
                                 Stuffing::Off,
                                 Body({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x81, 0xFF, 0xFC, 0x58, 0xFE})},
                      EncodeCase{"UnstuffedTriggerOff",
                                 Body({0x3F, 0x11, 0x85, 0x00}),
                                 {},
                                 Stuffing::Off,
                                 Body({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x85, 0x00, 0xE4, 0x30, 0xFE})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeFrame, ReservedBodyBytesAreStuffedAndPreambleByteIsNot) {
    const Bytes body = {0x01, 0x11, 0x84, 0xFE, 0xFD, 0xFB, 0xF8, 0xFF};
    const Bytes wire = EncodeFrame(body);
    ASSERT_FALSE(wire.empty());
    const Bytes expectedStart = {0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x84, 0xF8, 0x03,
                                 0xF8, 0x02, 0xF8, 0x01, 0xF8, 0x00, 0xFF};
    ASSERT_GT(wire.size(), expectedStart.size());
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), wire.begin()));
    // Only the last byte ends the frame.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), kEndByte), 1);
    EXPECT_EQ(wire.back(), kEndByte);
    // The frame decodes back to its body.
    const auto decoded = DecodeFrame(wire);
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.reply, Bytes({0xFD, 0x01, 0x11, 0x84, 0xFE, 0xFD, 0xFB, 0xF8, 0xFF}));
}

TEST(EncodeFrame, RoutedRequestTravelsAsCommand32ToTheRouter) {
    const Bytes wire = EncodeFrame(Body({0x01, 0x11, 0x01}), Routing{true, 0x05});
    const auto decoded = DecodeFrame(wire);
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    EXPECT_EQ(decoded.reply, Bytes({0xFD, 0x05, 0x11, 0x32, 0x01, 0x01}));
}

TEST(EncodeFrame, RejectsShortBodiesAndFramesOverTheLimit) {
    EXPECT_TRUE(EncodeFrame(Body({0x01, 0x11})).empty());
    // 3 preamble/start + body + 2 checksum + end: a 249-byte body gives 255 bytes when nothing is stuffed.
    Bytes body(249, 0x20);
    EXPECT_EQ(EncodeFrame(body).size(), kMaxFrameLength);
    body.push_back(0x20);
    EXPECT_TRUE(EncodeFrame(body).empty());
    // Stuffing counts: 126 reserved bytes double to 252 wire bytes.
    EXPECT_TRUE(EncodeFrame(Bytes(126, 0xFE)).empty());
}

struct DecodeCase {
    const char* name;
    Bytes received;
    DecodeOptions options;
    DecodeStatus status;
    Bytes reply;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeFrameTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFrameTest, Reply) {
    const auto& c = GetParam();
    const auto decoded = DecodeFrame(c.received, c.options);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.reply, c.reply);
}

// Builds a reply frame [FD body crc FE] (stuffed) for the decode cases.
Bytes ReplyWire(const Bytes& body, bool preamble) {
    Bytes plain = {kStartByte};
    plain.insert(plain.end(), body.begin(), body.end());
    const auto crc = Crc16(plain);
    plain.push_back(crc.lo);
    plain.push_back(crc.hi);
    Bytes wire;
    if (preamble) {
        wire = {0xFF, 0xFF};
    }
    wire.push_back(kStartByte);
    for (size_t i = 1; i < plain.size(); ++i) {
        StuffByte(plain[i], wire);
    }
    wire.push_back(kEndByte);
    return wire;
}

Bytes WithInserted(Bytes wire, size_t at, Bytes extra) {
    wire.insert(wire.begin() + static_cast<long>(at), extra.begin(), extra.end());
    return wire;
}

Bytes Corrupted(Bytes wire, size_t at) {
    wire[at] ^= 0x01;
    return wire;
}

const Bytes kStatusReply = {0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE};

INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeFrameTest,
    ::testing::Values(
        DecodeCase{"WithPreamble",
                   ReplyWire(kStatusReply, true),
                   {},
                   DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE})},
        DecodeCase{"WithoutPreamble",
                   ReplyWire(kStatusReply, false),
                   {},
                   DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE})},
        // F8 05 is no stuffing code: both bytes vanish and the checksum covers what remains.
        DecodeCase{"UnknownStuffCodeVanishes",
                   WithInserted(ReplyWire(kStatusReply, false), 5, {0xF8, 0x05}),
                   {},
                   DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE})},
        DecodeCase{"AlternativeStartByteIsChecked",
                   Bytes({0xFB, 0x11, 0x01, 0x01, 0x00, 0x00, 0x00, 0xFE}),
                   {},
                   DecodeStatus::BadChecksum,
                   {}},
        DecodeCase{
            "WrongChecksum", Corrupted(ReplyWire(kStatusReply, true), 6), {}, DecodeStatus::BadChecksum, {}},
        DecodeCase{"ThreePreambleBytesAreOneTooMany",
                   WithInserted(ReplyWire(kStatusReply, true), 0, {0xFF}),
                   {},
                   DecodeStatus::NotAFrame,
                   {}},
        // A 0x00 in place of the start byte leaves the checksum as it is: only the start byte check stops it.
        DecodeCase{"NoStartByte",
                   Bytes({0x00, 0x11, 0x3F, 0x02, 0x00, 0xC3, 0x20, 0xFE}),
                   {},
                   DecodeStatus::NotAFrame,
                   {}},
        DecodeCase{"NoStartByteUnstuffed",
                   Bytes({0x00, 0x11, 0x3F, 0x02, 0x00, 0xC3, 0x20, 0xFE}),
                   DecodeOptions{2, false, Stuffing::Off},
                   DecodeStatus::NotAFrame,
                   {}},
        DecodeCase{"AllPreambleBytesForTheListener",
                   WithInserted(ReplyWire(kStatusReply, true), 0, {0xFF, 0xFF}),
                   DecodeOptions{kAllPreamble, false, Stuffing::On}, DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE})},
        DecodeCase{"NoEndByte", Bytes({0xFD, 0x11, 0x01, 0x01, 0x00}), {}, DecodeStatus::NotAFrame, {}},
        DecodeCase{"NothingBeforeEnd", Bytes({0xFE}), {}, DecodeStatus::NotAFrame, {}},
        DecodeCase{"Empty", Bytes{}, {}, DecodeStatus::NotAFrame, {}},
        DecodeCase{"TooShortForChecksum", Bytes({0xFD, 0x00, 0xFE}), {}, DecodeStatus::NotAFrame, {}},
        DecodeCase{
            "TrailingStuffPrefixDropped",
            WithInserted(ReplyWire(kStatusReply, false), ReplyWire(kStatusReply, false).size() - 1, {0xF8}),
            {},
            DecodeStatus::Ok,
            Bytes({0xFD, 0x11, 0x01, 0x02, 0x00, 0x10, 0x20, 0xFE})},
        DecodeCase{"RoutedReplyLosesRouterBytes",
                   ReplyWire({0x11, 0x05, 0x32, 0x00, 0x01, 0x01, 0x00, 0x7A}, true),
                   DecodeOptions{2, true, Stuffing::On}, DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x01, 0x01, 0x00, 0x7A})},
        DecodeCase{"RoutedReplyTooShort",
                   ReplyWire({0x11, 0x05, 0x32}, true),
                   DecodeOptions{2, true, Stuffing::On},
                   DecodeStatus::NotAFrame,
                   {}},
        // Unstuffed frames keep a stuffing prefix as data.
        DecodeCase{"UnstuffedMode", EncodeFrame(Bytes({0x11, 0x3F, 0x02, 0xF8, 0x01}), {}, Stuffing::Off),
                   DecodeOptions{2, false, Stuffing::Off}, DecodeStatus::Ok,
                   Bytes({0xFD, 0x11, 0x3F, 0x02, 0xF8, 0x01})}),
    [](const auto& info) { return std::string(info.param.name); });

struct CollectCase {
    const char* name;
    FrameCollector::Mode mode;
    Bytes stream;
    bool complete;
    Bytes frame;
};
void PrintTo(const CollectCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameCollectorTest : public ::testing::TestWithParam<CollectCase> {};

TEST_P(FrameCollectorTest, CollectsUpToTheFirstEndByte) {
    const auto& c = GetParam();
    FrameCollector collector(c.mode);
    size_t taken = 0;
    for (uint8_t b : c.stream) {
        ++taken;
        if (collector.Feed(b)) {
            break;
        }
    }
    EXPECT_EQ(collector.Complete(), c.complete);
    EXPECT_EQ(collector.Frame(), c.frame);
    if (c.complete) {
        // Nothing after the end byte was taken.
        EXPECT_EQ(c.stream[taken - 1], kEndByte);
    }
}

using Mode = FrameCollector::Mode;

// head, then n filler bytes, then tail.
Bytes Filler(const Bytes& head, size_t n, const Bytes& tail) {
    Bytes b = head;
    b.resize(head.size() + n, 0x20);
    for (uint8_t t : tail) {
        b.push_back(t);
    }
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameCollectorTest,
    ::testing::Values(
        CollectCase{"SerialRestartsAtStartByte", Mode::Restart,
                    Bytes({0x12, 0xFD, 0x34, 0xFB, 0x01, 0xFE, 0x99}), true, Bytes({0xFB, 0x01, 0xFE})},
        CollectCase{"SerialDropsPreamble", Mode::Restart, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0xFE}), true,
                    Bytes({0xFD, 0x01, 0xFE})},
        CollectCase{"StreamKeepsEverything", Mode::Stream, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0xFD, 0xFE, 0x77}),
                    true, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0xFD, 0xFE})},
        CollectCase{"NoEndByte", Mode::Restart, Bytes({0xFD, 0x01, 0x02}), false, Bytes({0xFD, 0x01, 0x02})},
        CollectCase{"SerialOverflowDiscarded", Mode::Restart, Filler({0xFD}, 300, {0xFE}), true, Bytes{}},
        CollectCase{"SerialRecoversAfterOverflow", Mode::Restart, Filler({}, 300, {0xFD, 0x05, 0xFE}), true,
                    Bytes({0xFD, 0x05, 0xFE})},
        CollectCase{"StreamOverflowDiscarded", Mode::Stream, Filler({}, 300, {0xFD, 0x05, 0xFE}), true,
                    Bytes{}},
        CollectCase{"LongestFrameKept", Mode::Stream, Filler({}, 254, {0xFE}), true,
                    Filler({}, 254, {0xFE})}),
    [](const auto& info) { return std::string(info.param.name); });
