// Finding a whole, checked reply in the bytes a serial link received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BusReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "ReplyFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A reply frame from reader 0x3F to PC 0x11 with [command, status, data...], stuffed or not.
Bytes BusFrame(const Bytes& body, tarnet::Stuffing stuffing, uint8_t source = 0x3F,
               uint8_t destination = 0x11) {
    return sim::BusReaderSim::AnswerFrame(stuffing, destination, source, body);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(BusReplyScanner, FindsTheReplyThatHoldsItsChecksumAndAnswersTheRequest) {
    // A tag function answer whose data hold every reserved byte value.
    const Bytes body = {0x88, 0x00, 0x00, 0x06, 0xF8, 0xFB, 0xFD, 0xFE, 0xFF, 0xFE};
    const Bytes stuffed = BusFrame(body, tarnet::Stuffing::On);
    const Bytes unstuffed = BusFrame(body, tarnet::Stuffing::Off);
    Bytes garbled = stuffed;
    garbled[8] ^= 0x40;
    struct Case {
        const char* name;
        Bytes received;
        reader::BusReplyMatch match;
        bool found;
        bool sawOther;
    };
    const reader::BusReplyMatch request = {0x11, 0x3F, 0x88};
    const std::vector<Case> cases = {
        {"stuffed", stuffed, request, true, false},
        {"unstuffed, inner end bytes read past", unstuffed, request, true, false},
        {"behind junk", Join({{0x00, 0x55, 0xFD, 0x7F}, stuffed}), request, true, false},
        {"garbled", garbled, request, false, false},
        {"cut", Bytes(unstuffed.begin(), unstuffed.begin() + 11), request, false, false},
        {"from another reader", BusFrame(body, tarnet::Stuffing::On, 0x02), request, false, true},
        {"to another PC", BusFrame(body, tarnet::Stuffing::On, 0x3F, 0x12), request, false, true},
        {"another command", BusFrame({0x81, 0x00}, tarnet::Stuffing::On), request, false, true},
        {"another reader's frame, then the reply",
         Join({BusFrame(body, tarnet::Stuffing::Off, 0x02), unstuffed}), request, true, true},
        {"a broadcast takes any reader",
         BusFrame(body, tarnet::Stuffing::On, 0x02),
         {0x11, 0x00, 0x88},
         true,
         false},
        {"a transponder reply answers a block read",
         BusFrame({0x41, 0x00}, tarnet::Stuffing::On),
         {0x11, 0x3F, 0x83},
         true,
         false},
        {"any reply answers a reset",
         BusFrame({0x0D, 0x00}, tarnet::Stuffing::On),
         {0x11, 0x3F, 0x01},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte by byte, as a slow line brings them: an inner 0xFE ends no read early.
        reader::BusReplyScanner scanner(c.match);
        for (size_t n = 1; n <= c.received.size(); ++n) {
            scanner.Scan({c.received.data(), n});
        }
        EXPECT_EQ(scanner.Found(), c.found);
        EXPECT_EQ(scanner.SawOtherFrame(), c.sawOther);
        if (c.found && c.match.requestCommand == 0x88) {
            EXPECT_EQ(Bytes(scanner.Reply().begin() + 3, scanner.Reply().end()), body);
        }
    }
}

TEST(ScemtecReply, MustEndWithItsCheckByteAndIsFoundBehindNoise) {
    // ACK STX "4F380y" "1234" ETX BCC
    Bytes reply = {0x06, 0x02, '4', 'F', '3', '8', '0', 'y', '1', '2', '3', '4', 0x03};
    uint8_t bcc = 0;
    for (size_t i = 1; i < reply.size(); ++i) {
        bcc ^= reply[i];
    }
    reply.push_back(bcc);
    Bytes wrongCheck = reply;
    wrongCheck.back() ^= 0x01;
    struct Case {
        Bytes received;
        reader::ReplySpan expected;
    };
    const std::vector<Case> cases = {
        {reply, {0, reply.size()}},
        {Join({{0x00, 0x55, 0x06}, reply}), {3, reply.size()}},
        {wrongCheck, {0, 0}},
        {Bytes(reply.begin(), reply.end() - 1), {0, 0}},
    };
    for (const Case& c : cases) {
        const reader::ReplySpan found = reader::FindScemtecReply(c.received);
        EXPECT_EQ(found.start, c.expected.start);
        EXPECT_EQ(found.length, c.expected.length);
    }
}

TEST(MetratecReply, IsExactlyOneWholeLine) {
    const auto whole = [](const std::string& text) {
        return reader::IsWholeMetratecLine({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    };
    EXPECT_TRUE(whole("0123ABCD\r"));
    EXPECT_TRUE(whole("\r"));
    EXPECT_FALSE(whole("0123AB"));      // cut: the CR never came
    EXPECT_FALSE(whole("OK!\r0123\r")); // an earlier reply in front
    EXPECT_FALSE(whole(""));
}

} // namespace

// The longest replies, shown whole, fill more than a console line holds: the line is cut but still ends.
TEST(SerialReplies, LongestRepliesStillEndTheirConsoleLines) {
    CollectingConsole console;
    CReader reader(&console);
    std::memset(reader.m_buffer, 0x02, 2048); // each STX is shown as "[STX]"
    EXPECT_EQ(reader.TakeScemtecReply(2048), 0);
    std::memset(reader.m_buffer, 0x0D, 512); // each CR as "<CR>"
    EXPECT_EQ(reader.TakeMetratecReply(512), 0);
    ASSERT_GE(console.texts.size(), 2u);
    for (const std::string& text : console.texts) {
        EXPECT_LT(text.size(), CReader::kTextSize);
        EXPECT_EQ(text.back(), '\n') << text.substr(0, 40);
    }
}
