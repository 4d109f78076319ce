#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AsciiReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "SerialReplies.h"

namespace {

class MetratecBackend : public ::testing::Test {
protected:
    // The reader at its line rate.
    void Connect(sim::AsciiSimOptions options = {}) {
        options.baud = sim::MetratecSim::kLineBaud;
        sim = std::make_unique<sim::MetratecSim>(tag, options);
        ASSERT_TRUE(sim->Start());
        MapComPorts({sim->DevicePath()});
        reader.SelectScan(CReader::BackendMetratec);
        ASSERT_TRUE(reader.ScanCom(1));
        sim->ClearRecord();
        console.texts.clear();
    }

    sim::SimTag tag;
    std::unique_ptr<sim::MetratecSim> sim;
    CollectingConsole console;
    CReader reader{&console};
};

TEST_F(MetratecBackend, DiscoveryFindsTheReaderOnlyWhenItSaysDeskidUhf) {
    struct Case {
        std::string identity;
        sim::AsciiFault fault;
        bool found;
    };
    const std::vector<Case> cases = {{"", sim::AsciiFault::None, true},
                                     {"XX DESKID_UHF 0200", sim::AsciiFault::None, true},
                                     {"DESKID_ISO 0104", sim::AsciiFault::None, false},
                                     {"", sim::AsciiFault::ErrorReply, false},
                                     {"", sim::AsciiFault::Silent, false}};
    for (const Case& c : cases) {
        CollectingConsole console;
        CReader reader(&console);
        sim::AsciiSimOptions options;
        options.identity = c.identity;
        options.fault = c.fault;
        options.baud = sim::MetratecSim::kLineBaud;
        sim::MetratecSim device(tag, options);
        ASSERT_TRUE(device.Start());
        MapComPorts({device.DevicePath()});
        reader.SelectScan(CReader::BackendMetratec);
        EXPECT_EQ(reader.ScanCom(1), c.found) << c.identity;
        EXPECT_EQ(device.ReceivedBytes(), (std::vector<uint8_t>{'R', 'E', 'V', '\r'}));
        EXPECT_EQ(console.texts.at(2), "Tx> REV<CR>\n");
        char name[CReader::kTextSize];
        reader.GetReaderName(name);
        EXPECT_STREQ(name, c.found ? "METRATEC DESKID UHF" : "No Reader Connected");
        EXPECT_EQ(reader.GetBackend(), c.found ? 5 : 0);
        EXPECT_EQ(LineOpen(reader, CReader::BackendMetratec), c.found);
        if (c.found) {
            EXPECT_EQ(console.texts.back(), "Connected Reader: DeskID UHF\n");
        }
    }
}

TEST_F(MetratecBackend, ResetAndRfOn) {
    Connect();
    reader.ResetReader();
    EXPECT_FALSE(metratec::CarrierOnForGood(reader));
    EXPECT_EQ(reader.RfOn(), 0);
    EXPECT_TRUE(metratec::CarrierOnForGood(reader));
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"RST", "MOD STD ETSI", "SRI ON"}));
    EXPECT_EQ(console.All(), "Reset Reader\nTx> RST<CR>\nRx> OK!<CR>\nTx> MOD STD ETSI<CR>\nRx> OK!<CR>\n"
                             "Tag RF On\nTx> SRI ON<CR>\nRx> OK!<CR>\n");
}

TEST_F(MetratecBackend, InventoryAcceptsOnlyEpcsStartingWithE2) {
    struct Case {
        std::vector<uint16_t> epc;
        int32_t result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0xE200, 0x3412, 0xDC03, 0x0118, 0x0001, 0x7B20}, 0, "E2003412DC03011800017B20"},
        {{0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, 0x0A51}, 25, "unchanged"}, // the reply's byte count
    };
    Connect();
    for (const Case& c : cases) {
        tag.SetEpc(c.epc);
        reader.m_tagIdByte = 0x35;
        sim->ClearRecord();
        char text[CReader::kTextSize] = "unchanged";
        EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Full), c.result);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(reader.m_tagIdByte, c.result == 0 ? 'E' : 0x35);
        EXPECT_EQ(sim->Commands().size(), c.result == 0 ? 1u : 10u);
    }
    sim->ClearRecord();
    char text[CReader::kTextSize] = {};
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Few), 25);
    EXPECT_EQ(sim->Commands().size(), 2u);
}

TEST_F(MetratecBackend, ReadTidAndErrorReplies) {
    Connect();
    char tid[CReader::kTextSize] = {};
    EXPECT_EQ(reader.ReadTid(tid), 0);
    char expected[16];
    std::snprintf(expected, sizeof(expected), "%04X%04X", tag.Word(2, 0), tag.Word(2, 1));
    EXPECT_STREQ(tid, expected);
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"RDT SSL TID 0 2"});

    tag.SetPresent(false); // the reader answers "TNR"
    sim->ClearRecord();
    EXPECT_EQ(reader.ReadTid(tid), CReader::kResultErrorReply);
    EXPECT_EQ(sim->Commands().size(), 10u);
    EXPECT_STREQ(tid, expected);
}

TEST_F(MetratecBackend, BankOperationsSwitchTheCarrierAroundThemselves) {
    Connect();
    std::vector<uint16_t> user;
    ASSERT_TRUE(tag.ReadWords(3, 0, 40, user));
    std::vector<int32_t> reserved(16, -1);
    std::vector<int32_t> words(64, -1);
    EXPECT_EQ(reader.ReadBank(reserved.data(), 0, 8, 3), 0);
    EXPECT_EQ(reader.ReadBank(words.data(), 3, 0, 40), 0);
    EXPECT_EQ(reader.WriteBank(3, 5, 0x1234), 0);
    // Each bank read ends by proving the line in step with the revision request.
    EXPECT_EQ(sim->Commands(),
              (std::vector<std::string>{"SRI ON", "RDT SSL RES 8 3", "REV", "SRI OFF", "SRI ON",
                                        "RDT SSL USR 0 20", "RDT SSL USR 20 8", "REV", "SRI OFF", "SRI ON",
                                        "WDT SSL USR 5 1234", "SRI OFF"}));
    EXPECT_EQ(reserved[7], -1);
    for (int k = 8; k <= 10; ++k) {
        EXPECT_EQ(reserved[k], tag.Word(0, k)) << k;
    }
    EXPECT_EQ(reserved[11], -1);
    EXPECT_EQ(words[40], -1);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(words[k], user[k]) << k;
    }
    EXPECT_EQ(tag.Word(3, 5), 0x1234);
    EXPECT_TRUE(console.Has("Tag Read Bank 00, Adr 008\n"));
    EXPECT_TRUE(console.Has("Tag Write Bank 03, Adr 005\n"));

    // After RfOn the carrier stays on.
    EXPECT_EQ(reader.RfOn(), 0);
    sim->ClearRecord();
    EXPECT_EQ(reader.WriteBank(2, 14, 0x1000), 0);
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"SRI ON", "WDT SSL TID E 1000"}));
}

TEST_F(MetratecBackend, FailedReadKeepsItsResultOverTheCarrierOff) {
    Connect();
    std::vector<int32_t> words(600, -1);
    // Words 470..500 leave the user bank: the second piece fails with "TOR".
    EXPECT_EQ(reader.ReadBank(words.data(), 3, 445, 40), CReader::kResultErrorReply);
    const std::vector<std::string> commands = sim->Commands();
    ASSERT_EQ(commands.size(), 13u);
    EXPECT_EQ(commands[1], "RDT SSL USR 1BD 20");
    EXPECT_EQ(commands[2], "RDT SSL USR 1DD 8");
    EXPECT_EQ(commands[12], "SRI OFF");
    EXPECT_EQ(words[445], tag.Word(3, 445));
    EXPECT_EQ(words[476], tag.Word(3, 476));
    EXPECT_EQ(words[477], -1);
}

// A line that is not the hex digits of the words asked for fails its check; the next attempt waits behind a
// marker request, in case the right reply still comes, and here the marker's reply is garbage too.
TEST_F(MetratecBackend, GarbageNeverPassesAsData) {
    sim::AsciiSimOptions options;
    options.fault = sim::AsciiFault::Garbage;
    options.faultAfter = 1;
    Connect(options);
    EXPECT_GT(reader.WriteBank(2, 0, 1), 0); // a whole line that is not "OK": its byte count
    std::vector<int32_t> words(8, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 2), reader::kResultOutOfStep);
    EXPECT_EQ(words[0], -1);
    EXPECT_TRUE(console.Has("  Error: reply failed its check\n"));
    EXPECT_EQ(console.texts.back(), "  Failed (-5006): line out of step: no answer to the marker request\n");
}

TEST_F(MetratecBackend, OperationsWithoutCommandSendNothing) {
    Connect();
    reader.m_result = 0;
    EXPECT_EQ(reader.TriggerOff(), reader::kResultNotSupported);
    int32_t words[8] = {};
    EXPECT_EQ(reader.ReadEpc(words), reader::kResultNotSupported);
    EXPECT_TRUE(sim->Commands().empty());
}

TEST_F(MetratecBackend, DisconnectForgetsTheCarrierSwitchedOn) {
    Connect();
    EXPECT_EQ(reader.RfOn(), 0);
    reader.Disconnect();
    EXPECT_FALSE(metratec::CarrierOnForGood(reader));
    // Connected again, a bank operation switches the carrier off after itself.
    ASSERT_TRUE(reader.ScanCom(1));
    sim->ClearRecord();
    std::vector<int32_t> words(4, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 2), 0);
    EXPECT_EQ(sim->Commands().back(), "SRI OFF");
}

} // namespace
