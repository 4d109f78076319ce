// Finding a whole, checked reply in the bytes a serial link received.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BusReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "ReplyFrames.h"
#include "SerialReplies.h"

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

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// ACK STX text ETX BCC, as a SCEMTEC reader answers.
Bytes ScemtecFrame(const std::string& text) {
    Bytes frame = Join({{0x06, 0x02}, Text(text), {0x03}});
    uint8_t bcc = 0;
    for (size_t i = 1; i < frame.size(); ++i) {
        bcc ^= frame[i];
    }
    frame.push_back(bcc);
    return frame;
}

// Only the first reply of a read counts: a reply behind it, or the start of one before it, shows the line out
// of step, and the exchange must not take the later reply for its own.
TEST(ScemtecReply, FirstReplyOfAReadIsCutAndWhatFollowsItIsBehind) {
    const Bytes first = ScemtecFrame("4F380y5518551955");
    const Bytes second = ScemtecFrame("4F380y5520552155");
    Bytes garbled = first;
    garbled[9] ^= 0x01;
    struct Case {
        const char* name;
        Bytes received;
        reader::ReplySpan reply;
        size_t end;
    };
    const std::vector<Case> cases = {
        {"one reply", first, {0, first.size()}, first.size()},
        {"two replies in one read", Join({first, second}), {0, first.size()}, first.size()},
        {"noise, then a reply", Join({{0x00, 0x55, 0x06}, first}), {3, first.size()}, 3 + first.size()},
        {"a reply cut off, then a whole one",
         Join({Bytes(second.begin(), second.begin() + 7), first}),
         {0, 0},
         7 + first.size()},
        {"a garbled reply, then a whole one", Join({garbled, second}), {0, 0}, garbled.size()},
        {"no ETX yet", Bytes(first.begin(), first.end() - 2), {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reader::ScemtecCut cut = reader::CutFirstScemtecReply(c.received);
        EXPECT_EQ(cut.reply.start, c.reply.start);
        EXPECT_EQ(cut.reply.length, c.reply.length);
        EXPECT_EQ(cut.end, c.end);
    }
}

TEST(FirstReply, CutsOneWholeReplyAndTellsTheMarkersReply) {
    const Bytes scemtecData = ScemtecFrame("4F380y12345678");
    const Bytes scemtecMarker = ScemtecFrame("10010ySIHX900 V2.10");
    Bytes scemtecMarkerBadCheck = scemtecMarker;
    scemtecMarkerBadCheck.back() ^= 0x01;
    // The HARTING marker request and replies from reader 0x3F to PC 0x11.
    const Bytes addressed = {0x3F, 0x11, 0x02};
    const tarnet::Bytes hartingMarker = tarnet::EncodeFrame(addressed, {}, tarnet::Stuffing::Off);
    const Bytes version = {0x02, 0x00, 0x01, 0x13, 0x00, 0x00, 'r', ' ', 0x03, 0x61, 0x00, 0x00};
    const Bytes hartingData = BusFrame({0x88, 0x00, 0x00, 0x02, 0xFE, 0xFF}, tarnet::Stuffing::Off);
    const Bytes hartingVersion = BusFrame(version, tarnet::Stuffing::On);
    struct Case {
        const char* name;
        reader::ReplyCut (*first)(std::span<const uint8_t>, std::span<const uint8_t>);
        Bytes received;
        size_t length;
        bool marker;
    };
    const std::vector<Case> cases = {
        {"SCEMTEC data", reader::FirstScemtecReply, scemtecData, scemtecData.size(), false},
        {"SCEMTEC data before the marker's", reader::FirstScemtecReply, Join({scemtecData, scemtecMarker}),
         scemtecData.size(), false},
        {"SCEMTEC marker behind a cut reply", reader::FirstScemtecReply,
         Join({Bytes(scemtecData.begin(), scemtecData.begin() + 6), scemtecMarker}), 6 + scemtecMarker.size(),
         true},
        {"SCEMTEC marker with a wrong check byte", reader::FirstScemtecReply, scemtecMarkerBadCheck,
         scemtecMarker.size(), false},
        {"SCEMTEC marker without its check byte", reader::FirstScemtecReply,
         Bytes(scemtecMarker.begin(), scemtecMarker.end() - 1), 0, false},
        {"METRATEC data", reader::FirstMetratecReply, Text("0123ABCD\rDESKID_UHF 0104\r"), 9, false},
        {"METRATEC marker", reader::FirstMetratecReply, Text("DESKID_UHF 0104\r"), 16, true},
        {"METRATEC marker without its CR", reader::FirstMetratecReply, Text("DESKID_UHF"), 0, false},
        {"HARTING data before the marker's", reader::FirstHartingReply, Join({hartingData, hartingVersion}),
         hartingData.size(), false},
        {"HARTING marker behind junk and a cut frame", reader::FirstHartingReply,
         Join({{0x00, 0x55}, Bytes(hartingData.begin(), hartingData.begin() + 7), hartingVersion}),
         9 + hartingVersion.size(), true},
        {"HARTING version of another reader", reader::FirstHartingReply,
         BusFrame(version, tarnet::Stuffing::On, 0x02), hartingVersion.size(), false},
        {"HARTING marker not yet whole", reader::FirstHartingReply,
         Bytes(hartingVersion.begin(), hartingVersion.end() - 1), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reader::ReplyCut cut = c.first(c.received, hartingMarker);
        EXPECT_EQ(cut.length, c.length);
        EXPECT_EQ(cut.marker, c.marker);
    }
}

} // namespace

// Each operation takes every reply that passes the test its protocol fixes, narrowed only by what its request
// fixes (the words a read asks for): whatever a reader puts where the protocol is silent passes.
TEST(SerialReplies, RepliesPassTheirProtocolsTestNarrowedOnlyByTheRequest) {
    CollectingConsole console;
    CReader reader(&console);
    int32_t words[8] = {};
    char text[CReader::kTextSize] = {};
    const auto harting = [&](const Bytes& body, uint8_t request) {
        const Bytes frame = BusFrame(body, tarnet::Stuffing::Off);
        std::memcpy(reader.m_buffer, frame.data(), frame.size());
        reader::BusReplyScanner scanner({0x11, 0x3F, request});
        scanner.Scan(frame);
        harting::TakeReply(reader, frame.size(), scanner);
    };
    // A tag function answer: status, the tag's header byte, the count, `bytes` data bytes.
    const auto tagFunction = [&](uint8_t status, uint8_t count, size_t bytes) {
        Bytes body = {0x88, status, 0x00, count};
        body.resize(4 + bytes, 0x12);
        harting(body, 0x88);
    };
    // A transponder answer to a block read: the ID of the PC word and six EPC words, then `blocks` blocks of
    // `blockSize` bytes and `extra` bytes after them.
    const auto transponder = [&](uint8_t blocks, uint8_t blockSize, size_t extra) {
        Bytes body = {0x41, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 14};
        body.insert(body.end(),
                    {0x30, 0x00, 0xE2, 0x00, 0x34, 0x12, 0xDC, 0x03, 0x01, 0x18, 0x00, 0x01, 0x7B, 0x20});
        body.insert(body.end(), {blocks, 0x10, 0x00, 0x00, blockSize});
        body.resize(body.size() + static_cast<size_t>(blocks) * blockSize + extra, 0x34);
        harting(body, 0x83);
    };
    const auto scemtec = [&](const std::string& text) {
        const Bytes frame = ScemtecFrame(text);
        std::memcpy(reader.m_buffer, frame.data(), frame.size());
        scemtec::TakeReply(reader, frame.size());
    };
    const auto metratec = [&](const std::string& line) {
        std::memcpy(reader.m_buffer, line.data(), line.size());
        metratec::TakeReply(reader, line.size());
    };
    struct Case {
        const char* name;
        std::function<void()> reply;
        std::function<bool()> take;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"HARTING read: the bytes counted", [&] { tagFunction(0x00, 16, 16); },
         [&] { return harting::TakeWords(reader, words, 8); }, true},
        {"HARTING read: bytes after the bytes counted", [&] { tagFunction(0x00, 16, 18); },
         [&] { return harting::TakeWords(reader, words, 8); }, true},
        {"HARTING read: fewer bytes than counted", [&] { tagFunction(0x00, 16, 14); },
         [&] { return harting::TakeWords(reader, words, 8); }, false},
        {"HARTING read: a count the request did not ask for", [&] { tagFunction(0x00, 14, 16); },
         [&] { return harting::TakeWords(reader, words, 8); }, false},
        {"HARTING read: status above 0x10", [&] { tagFunction(0x11, 16, 16); },
         [&] { return harting::TakeWords(reader, words, 8); }, false},
        {"HARTING TID: bytes after the four counted", [&] { tagFunction(0x00, 4, 6); },
         [&] { return harting::TakeTid(reader, text); }, true},
        {"HARTING write: status alone",
         [&] {
             harting({0x88, 0x00}, 0x88);
         },
         [&] { return harting::WriteDone(reader); }, true},
        {"HARTING write: the tag's answer after the status", [&] { tagFunction(0x00, 0, 0); },
         [&] { return harting::WriteDone(reader); }, true},
        {"HARTING write: data after the status", [&] { tagFunction(0x10, 2, 2); },
         [&] { return harting::WriteDone(reader); }, true},
        {"HARTING write: status above 0x10", [&] { tagFunction(0x80, 0, 0); },
         [&] { return harting::WriteDone(reader); }, false},
        {"HARTING inventory: bytes after the blocks", [&] { transponder(6, 2, 3); },
         [&] { return harting::TakeInventory(reader, text); }, true},
        {"HARTING inventory: fewer blocks than asked", [&] { transponder(5, 2, 0); },
         [&] { return harting::TakeInventory(reader, text); }, false},
        {"HARTING EPC: bytes after the blocks", [&] { transponder(8, 2, 1); },
         [&] { return harting::TakeEpc(reader, words); }, true},
        {"HARTING EPC: fewer blocks than asked", [&] { transponder(7, 2, 2); },
         [&] { return harting::TakeEpc(reader, words); }, false},
        {"HARTING EPC: blocks of two words", [&] { transponder(8, 4, 0); },
         [&] { return harting::TakeEpc(reader, words); }, false},
        {"SCEMTEC write: status digit and tag flag", [&] { scemtec("5F380y"); },
         [&] { return scemtec::WriteDone(reader); }, true},
        {"SCEMTEC write: ending after its status digit", [&] { scemtec("5F380"); },
         [&] { return scemtec::WriteDone(reader); }, true},
        {"SCEMTEC write: data after the status", [&] { scemtec("5F380y01"); },
         [&] { return scemtec::WriteDone(reader); }, true},
        {"SCEMTEC write: status digit not 0", [&] { scemtec("5F381n"); },
         [&] { return scemtec::WriteDone(reader); }, false},
        {"SCEMTEC RF on: data after the tag flag", [&] { scemtec("F0000y01"); },
         [&] { return scemtec::Acknowledged(reader); }, true},
        {"SCEMTEC RF on: tag flag not y", [&] { scemtec("F0000n"); },
         [&] { return scemtec::Acknowledged(reader); }, false},
        {"SCEMTEC read: the word asked for", [&] { scemtec("4F380y12aB"); },
         [&] { return scemtec::TakeWords(reader, words, 1); }, true},
        {"SCEMTEC read: more words than asked for", [&] { scemtec("4F380y12345678"); },
         [&] { return scemtec::TakeWords(reader, words, 1); }, false},
        {"SCEMTEC read: not hex", [&] { scemtec("4F380y12G4"); },
         [&] { return scemtec::TakeWords(reader, words, 1); }, false},
        {"METRATEC write: OK", [&] { metratec("OK\r"); }, [&] { return metratec::WriteDone(reader); }, true},
        {"METRATEC write: OK!", [&] { metratec("OK!\r"); }, [&] { return metratec::WriteDone(reader); },
         true},
        {"METRATEC write: an error reply", [&] { metratec("NOK\r"); },
         [&] { return metratec::WriteDone(reader); }, false},
        {"METRATEC write: not OK", [&] { metratec("KO\r"); }, [&] { return metratec::WriteDone(reader); },
         false},
        {"METRATEC read: the words asked for", [&] { metratec("1234abCD\r"); },
         [&] { return metratec::TakeWords(reader, words, 2); }, true},
        {"METRATEC read: fewer words than asked for", [&] { metratec("1234\r"); },
         [&] { return metratec::TakeWords(reader, words, 2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reply();
        EXPECT_EQ(c.take(), c.passes);
    }
}

// The longest replies, shown whole, fill more than a console line holds: the line is cut but still ends.
TEST(SerialReplies, LongestRepliesStillEndTheirConsoleLines) {
    CollectingConsole console;
    CReader reader(&console);
    std::memset(reader.m_buffer, 0x02, 2048); // each STX is shown as "[STX]"
    EXPECT_EQ(scemtec::TakeReply(reader, 2048), 0);
    std::memset(reader.m_buffer, 0x0D, 512); // each CR as "<CR>"
    EXPECT_EQ(metratec::TakeReply(reader, 512), 0);
    ASSERT_GE(console.texts.size(), 2u);
    for (const std::string& text : console.texts) {
        EXPECT_LT(text.size(), CReader::kTextSize);
        EXPECT_EQ(text.back(), '\n') << text.substr(0, 40);
    }
}
