#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "AsciiReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "SerialReplies.h"

namespace {

std::string HexWordsText(const std::vector<uint16_t>& words, const char* separator) {
    std::string text;
    char digits[8];
    for (size_t i = 0; i < words.size(); ++i) {
        std::snprintf(digits, sizeof(digits), "%04X", words[i]);
        text += (i == 0 ? "" : separator) + std::string(digits);
    }
    return text;
}

class ScemtecBackend : public ::testing::Test {
protected:
    // The reader at its line rate.
    void StartReader(sim::AsciiSimOptions options = {}) {
        options.baud = sim::ScemtecSim::kLineBaud;
        sim = std::make_unique<sim::ScemtecSim>(tag, options);
        ASSERT_TRUE(sim->Start());
        MapComPorts({sim->DevicePath()});
        reader.SelectScan(CReader::BackendScemtec);
    }
    void Connect(sim::AsciiSimOptions options = {}) {
        StartReader(options);
        ASSERT_TRUE(reader.ScanCom(1));
        sim->ClearRecord();
        console.texts.clear();
    }
    std::vector<uint16_t> TagWords(int bank, int first, int count) {
        std::vector<uint16_t> words;
        EXPECT_TRUE(tag.ReadWords(bank, first, count, words));
        return words;
    }

    sim::SimTag tag;
    std::unique_ptr<sim::ScemtecSim> sim;
    CollectingConsole console;
    CReader reader{&console};
};

TEST_F(ScemtecBackend, DiscoveryFindsTheReaderOnlyWhenItSaysSihx) {
    struct Case {
        sim::AsciiSimOptions options;
        bool found;
    };
    sim::AsciiSimOptions wrongReader;
    wrongReader.identity = "SIPX900 V2.10";
    sim::AsciiSimOptions sihxInside;
    sihxInside.identity = "V2.10 SIHX";
    sim::AsciiSimOptions garbage;
    garbage.fault = sim::AsciiFault::Garbage;
    sim::AsciiSimOptions silent;
    silent.fault = sim::AsciiFault::Silent;
    for (const Case& c : std::vector<Case>{
             {{}, true}, {sihxInside, true}, {wrongReader, false}, {garbage, false}, {silent, false}}) {
        CollectingConsole console;
        CReader reader(&console);
        sim::AsciiSimOptions options = c.options;
        options.baud = sim::ScemtecSim::kLineBaud;
        sim::ScemtecSim device(tag, options);
        ASSERT_TRUE(device.Start());
        MapComPorts({device.DevicePath()});
        reader.SelectScan(CReader::BackendScemtec);
        EXPECT_EQ(reader.ScanCom(1), c.found);
        EXPECT_EQ(device.ReceivedBytes(), (std::vector<uint8_t>{0x02, '1', '0', '0', '1', 0x03, 0x01}));
        EXPECT_EQ(console.texts.at(0), "Scan COM Port 01\n");
        EXPECT_EQ(console.texts.at(1), "  COM01 is " + device.DevicePath() + "\n");
        EXPECT_EQ(console.texts.at(2), "TX >> [STX]1001[ETX][SOH]\n");
        char name[CReader::kTextSize];
        reader.GetReaderName(name);
        if (c.found) {
            EXPECT_EQ(console.texts.back(), "Connected Reader: SIHX\n");
            EXPECT_STREQ(name, "SCEMTEC SIH900");
            EXPECT_EQ(reader.GetBackend(), 2);
            EXPECT_TRUE(LineOpen(reader, CReader::BackendScemtec));
        } else {
            EXPECT_STREQ(name, "No Reader Connected");
            EXPECT_EQ(reader.GetBackend(), 0);
            EXPECT_FALSE(LineOpen(reader, CReader::BackendScemtec));
        }
    }
}

TEST_F(ScemtecBackend, ConsoleShowsBothFramesReadably) {
    StartReader();
    ASSERT_TRUE(reader.ScanCom(1));
    // ACK STX "1001" '0' 'y' "SIHX900 V2.10" ETX and the check byte 0x10
    EXPECT_EQ(console.texts.at(3), "Rx << [ACK][STX]10010ySIHX900[SP]V2.10[ETX][DLE]\n");

    // A check byte of 0x00 still ends the frame.
    sim->ClearRecord();
    EXPECT_GT(scemtec::Exchange(reader, "01", 2), 0);
    EXPECT_EQ(sim->ReceivedBytes(), (std::vector<uint8_t>{0x02, '0', '1', 0x03, 0x00}));
    EXPECT_EQ(console.texts.at(5), "TX >> [STX]01[ETX][NUL]\n");
}

TEST_F(ScemtecBackend, DisconnectStopsTheReaderBeforeClosing) {
    Connect();
    reader.Disconnect();
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"1000"});
    EXPECT_EQ(console.texts.at(0), "Disconnect Reader\n");
    EXPECT_FALSE(LineOpen(reader, CReader::BackendScemtec));
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_EQ(reader.GetBackend(), 0);
    EXPECT_EQ(reader.Profile().typeCode, 0);
}

TEST_F(ScemtecBackend, ManagementAndIdentity) {
    Connect();
    reader.ResetReader();
    EXPECT_EQ(reader.RfOn(), 0);
    char inventory[CReader::kTextSize] = {};
    char tid[CReader::kTextSize] = {};
    EXPECT_EQ(reader.Inventory(inventory, CReader::Attempts::Full), 0);
    EXPECT_EQ(reader.ReadTid(tid), 0);
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"1001", "F00001", "4F38n1000106", "4F38n2000001"}));
    EXPECT_EQ(std::string(inventory), HexWordsText(TagWords(1, 1, 7), " "));
    EXPECT_EQ(std::string(tid), HexWordsText(TagWords(2, 0, 2), " "));
    EXPECT_TRUE(console.Has("Reset Reader\n"));
    EXPECT_TRUE(console.Has("TX >> [STX]F00001[ETX]" +
                            std::string(1, char(0x02 ^ 0x03 ^ 'F' ^ '0' ^ '0' ^ '0' ^ '0' ^ '1')) + "\n"));
}

TEST_F(ScemtecBackend, ReadBankGoesInPiecesOfEightWordsToTheirAddresses) {
    Connect();
    std::vector<int32_t> words(40, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 16), 0);
    // A bank read ends by proving the line in step with the version request.
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"4F38n2000007", "4F38n2000807", "1001"}));
    const std::vector<uint16_t> tid = TagWords(2, 0, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], tid[i]) << i;
    }
    sim->ClearRecord();
    EXPECT_EQ(reader.ReadBank(words.data(), 0, 8, 3), 0);
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"4F38n0000802", "1001"}));
    EXPECT_EQ(words[7], tid[7]);
    EXPECT_EQ(words[8], tag.Word(0, 8));
    EXPECT_EQ(words[10], tag.Word(0, 10));
    EXPECT_EQ(words[11], tid[11]);
    EXPECT_EQ(console.texts.at(0), "Tag Read Bank 02, Adr 000\n");
}

TEST_F(ScemtecBackend, WriteBankWritesTheWord) {
    Connect();
    EXPECT_EQ(reader.WriteBank(3, 5, 0x1234), 0);
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"5F38n300051234"});
    EXPECT_EQ(tag.Word(3, 5), 0x1234);
    EXPECT_EQ(console.texts.at(0), "Tag Write Bank 03, Adr 005\n");
}

TEST_F(ScemtecBackend, ReadEpcIsNotSupported) {
    Connect();
    reader.m_result = 0;
    int32_t words[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(reader.ReadEpc(words), reader::kResultNotSupported);
    EXPECT_TRUE(sim->Commands().empty());
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(console.All(), "Tag Read EPC\n  Failed (-5002): not supported by this reader\n");
}

TEST_F(ScemtecBackend, FailingRepliesUseAllAttempts) {
    struct Case {
        sim::AsciiFault fault;
        bool fewAttempts; // a reply that fails its check costs a marker request: two attempts suffice
        int32_t result;
    };
    for (const Case& c :
         {Case{sim::AsciiFault::ErrorReply, false, 0}, Case{sim::AsciiFault::Garbage, true, 0}}) {
        sim::AsciiSimOptions options;
        options.fault = c.fault;
        options.faultAfter = 1; // the identification goes through
        tag.SetPresent(true);
        Connect(options);
        char text[CReader::kTextSize] = "unchanged";
        const int32_t result =
            reader.Inventory(text, c.fewAttempts ? CReader::Attempts::Few : CReader::Attempts::Full);
        EXPECT_STREQ(text, "unchanged");
        if (c.fault == sim::AsciiFault::ErrorReply) {
            // A checked NAK answers its request: the line stays in step and every attempt asks again.
            EXPECT_EQ(sim->Commands(), std::vector<std::string>(10, "4F38n1000106"));
            EXPECT_GT(result, 0); // the byte count of the last reply that failed the operation's test
        } else {
            // Garbage leaves the line owed; the marker request, asked again once after a garbled answer, gets
            // garbage too, so the request is not asked again.
            EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"4F38n1000106", "1001", "1001"}));
            EXPECT_EQ(result, reader::kResultOutOfStep);
            EXPECT_TRUE(console.Has("  Error: reply failed its check\n"));
            EXPECT_TRUE(console.Has("  Failed (-5006): line out of step: no answer to the marker request\n"));
        }
        reader.Disconnect();
    }
}

TEST_F(ScemtecBackend, AbsentTagFailsWriteAndReplyInPiecesStillPasses) {
    sim::AsciiSimOptions options;
    options.fault = sim::AsciiFault::InPieces;
    options.pieceSize = 2;
    Connect(options);
    char tid[CReader::kTextSize] = {};
    EXPECT_EQ(reader.ReadTid(tid), 0);
    EXPECT_EQ(std::string(tid), HexWordsText(TagWords(2, 0, 2), " "));
    tag.SetPresent(false);
    sim->ClearRecord();
    EXPECT_NE(reader.WriteBank(3, 0, 1), 0);
    EXPECT_EQ(sim->Commands().size(), 10u);
}

TEST_F(ScemtecBackend, SecondPieceFailingKeepsTheFirstPiece) {
    sim::AsciiSimOptions options;
    options.fault = sim::AsciiFault::ErrorReply;
    options.faultAfter = 2; // identification and the first piece
    Connect(options);
    std::vector<int32_t> words(16, -1);
    EXPECT_NE(reader.ReadBank(words.data(), 2, 0, 16), 0);
    const std::vector<std::string> commands = sim->Commands();
    ASSERT_EQ(commands.size(), 11u);
    EXPECT_EQ(commands[0], "4F38n2000007");
    EXPECT_EQ(commands[10], "4F38n2000807");
    EXPECT_EQ(words[7], tag.Word(2, 7));
    EXPECT_EQ(words[8], -1);
}

// After a request that got no reply, the next one waits behind a marker request, whose reply does not come
// within the resynchronisation's bound either: nothing more is sent.
TEST_F(ScemtecBackend, SilentReaderFailsWithNoReply) {
    sim::AsciiSimOptions options;
    options.fault = sim::AsciiFault::Silent;
    options.faultAfter = 1;
    Connect(options);
    char text[CReader::kTextSize] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Few), CReader::kResultNoReply);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The read time-out, then the bound of a resynchronisation.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 1000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5 * 1000));
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"4F38n1000106", "1001"}));
    EXPECT_TRUE(console.Has("Rx << \n"));
    EXPECT_EQ(console.texts.back(), "  Failed (-1004): no reply\n");
}

// A reply that failed its check may still be followed by a late one: the line's doubt outlives a disconnect
// and a new connection on the same port, where a word is read twice before it counts; another port starts
// without it, and a word is read once.
TEST_F(ScemtecBackend, DoubtOutlivesAReconnectionToTheSamePortOnly) {
    sim::AsciiSimOptions garbled;
    garbled.fault = sim::AsciiFault::Garbage;
    garbled.faultAfter = 1; // the identification goes through, the first read gets garbage
    garbled.faultCount = 1;
    garbled.baud = sim::ScemtecSim::kLineBaud;
    sim::AsciiSimOptions clean;
    clean.baud = sim::ScemtecSim::kLineBaud;
    sim::ScemtecSim first(tag, garbled);
    sim::ScemtecSim second(tag, clean);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    MapComPorts({first.DevicePath(), second.DevicePath()});
    reader.SelectScan(CReader::BackendScemtec);
    ASSERT_TRUE(reader.ScanCom(1));
    std::vector<int32_t> words(8, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), 3, 4, 1), 0) << console.All();
    EXPECT_EQ(words[4], tag.Word(3, 4));
    const auto readsOfWord4 = [](const sim::ScemtecSim& device) {
        const std::vector<std::string> commands = device.Commands();
        return std::count(commands.begin(), commands.end(), "4F38n3000400");
    };
    reader.Disconnect();
    ASSERT_TRUE(reader.ScanCom(1));
    first.ClearRecord();
    ASSERT_EQ(reader.ReadBank(words.data(), 3, 4, 1), 0) << console.All();
    EXPECT_EQ(readsOfWord4(first), 2);

    reader.Disconnect();
    ASSERT_TRUE(reader.ScanCom(2));
    ASSERT_EQ(reader.ReadBank(words.data(), 3, 4, 1), 0) << console.All();
    EXPECT_EQ(readsOfWord4(second), 1);
    EXPECT_EQ(words[4], tag.Word(3, 4));
}

TEST_F(ScemtecBackend, TriggerOnSendsNothingForTwentySeconds) {
    Connect();
    reader.m_result = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.TriggerOnWait(), reader::kResultNotSupported);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20 * 1000));
    EXPECT_TRUE(sim->Commands().empty());
    EXPECT_EQ(console.All(), "Tag Trigger On\n  Failed (-5002): not supported by this reader\n");
    EXPECT_EQ(reader.TriggerOff(), reader::kResultNotSupported);
    EXPECT_TRUE(sim->Commands().empty());
}

} // namespace
