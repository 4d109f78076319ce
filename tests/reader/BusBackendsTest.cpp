#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BusReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "TarnetLibrary.h"

namespace {

using sim::BusBytes;

const BusBytes kZeroId(12, 0x00);

BusBytes Concat(BusBytes head, const BusBytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Both bus backends against the simulated QRD500 at its line rate: HARTING with the application's own
// unstuffed requests and the reader's stuffed replies, Tervik through the Tarnet library.
class BusBackend : public ::testing::Test {
protected:
    void StartReader(sim::BusFraming framing, uint8_t deviceType = 'r') {
        sim::BusReaderOptions options;
        options.framing = framing;
        options.deviceTypeCode = deviceType;
        options.baud = sim::BusReaderOptions::kLineBaud;
        sim = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(sim->Start());
        MapComPorts({sim->DevicePath()});
        reader.SetBusAddresses({.device = 63, .pc = 17});
        reader.SelectScan(framing == sim::BusFraming::Harting ? CReader::BackendHarting
                                                              : CReader::BackendTervik);
    }
    void Connect(sim::BusFraming framing) {
        StartReader(framing);
        ASSERT_TRUE(reader.ScanCom(1));
        sim->ClearRequests();
        console.texts.clear();
    }
    std::vector<BusBytes> Bodies() const {
        std::vector<BusBytes> bodies;
        for (const sim::BusRequest& request : sim->Requests()) {
            bodies.push_back(request.body);
        }
        return bodies;
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> sim;
    CollectingConsole console;
    CReader reader{&console};
};

TEST_F(BusBackend, HartingDiscovery) {
    struct Case {
        uint8_t deviceType;
        bool silent;
        bool found;
    };
    for (const Case& c : std::vector<Case>{{'r', false, true}, {'f', false, false}, {'r', true, false}}) {
        CollectingConsole console;
        CReader reader(&console);
        sim::BusReaderOptions options;
        options.framing = sim::BusFraming::Harting;
        options.deviceTypeCode = c.deviceType;
        options.baud = sim::BusReaderOptions::kLineBaud;
        sim::BusReaderSim device(tag, options);
        ASSERT_TRUE(device.Start());
        if (c.silent) {
            device.AddFault({sim::BusFaultKind::Silent, 0, {}, 0, {}});
        }
        MapComPorts({device.DevicePath()});
        reader.SetBusAddresses({.device = 63, .pc = 17});
        reader.SelectScan(CReader::BackendHarting);
        EXPECT_EQ(reader.ScanCom(1), c.found);
        ASSERT_EQ(device.Requests().size(), 1u);
        EXPECT_EQ(device.Requests()[0].wire,
                  (BusBytes{0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x02, 0x96, 0x9F, 0xFE}));
        EXPECT_EQ(console.texts.at(2), "<FF><FF><FD><3F><11><02><96><9F><FE>\n");
        EXPECT_EQ(reader.GetBackend(), c.found ? 3 : 0);
        EXPECT_EQ(LineOpen(reader, CReader::BackendHarting), c.found);
        char name[CReader::kTextSize];
        reader.GetReaderName(name);
        EXPECT_STREQ(name, c.found ? "HARTING QRD500" : "No Reader Connected");
        EXPECT_EQ(console.Has("Connected Reader: QRD500 V1.13 (865MHz)\n"), c.found);
    }
}

TEST_F(BusBackend, HartingFieldAndTrigger) {
    Connect(sim::BusFraming::Harting);
    reader.ResetReader();
    EXPECT_EQ(reader.RfOn(), 0);
    EXPECT_EQ(reader.TriggerOn(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.TriggerOnWait(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(reader.TriggerOff(), 0);
    const std::vector<sim::BusRequest> requests = sim->Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].body, (BusBytes{0x3F, 0x11, 0x01}));
    EXPECT_EQ(requests[1].wire, (BusBytes{0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x81, 0xFF, 0xFC, 0x58, 0xFE}));
    EXPECT_EQ(requests[2].wire, requests[1].wire);
    EXPECT_EQ(requests[3].body, (BusBytes{0x3F, 0x11, 0x85, 0xFF}));
    EXPECT_EQ(requests[5].wire, (BusBytes{0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x85, 0x00, 0xE4, 0x30, 0xFE}));
    EXPECT_EQ(console.texts.at(0), "Reset Reader\n");
}

TEST_F(BusBackend, HartingIdentityReads) {
    Connect(sim::BusFraming::Harting);
    char tid[CReader::kTextSize] = {};
    char inventory[CReader::kTextSize] = {};
    EXPECT_EQ(reader.ReadTid(tid), 0); // still with the default transponder byte 0x35
    EXPECT_EQ(reader.Inventory(inventory, CReader::Attempts::Full), 0);
    EXPECT_EQ(reader.m_tagIdByte, 0x30); // the first ID byte: the PC word's high byte
    int32_t words[8] = {};
    EXPECT_EQ(reader.ReadEpc(words), 0);
    const std::vector<BusBytes> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], (BusBytes{0x3F, 0x11, 0x88, 0x10, 0x01, 0x35, 0x10, 0x00, 0x00, 0x02, 0x04}));
    EXPECT_EQ(bodies[1], Concat({0x3F, 0x11, 0x83, 0x06, 0x10, 0x42}, kZeroId));
    EXPECT_EQ(bodies[2], Concat({0x3F, 0x11, 0x83, 0x08, 0x10, 0x40}, kZeroId));

    char expectedTid[32];
    std::snprintf(expectedTid, sizeof(expectedTid), "%02X %02X %02X %02X", tag.Word(2, 0) >> 8,
                  tag.Word(2, 0) & 0xFF, tag.Word(2, 1) >> 8, tag.Word(2, 1) & 0xFF);
    EXPECT_STREQ(tid, expectedTid);
    std::string expectedInventory = "0E";
    for (uint16_t w : tag.PcAndEpc()) {
        char bytes[16];
        std::snprintf(bytes, sizeof(bytes), " %02X %02X", w >> 8, w & 0xFF);
        expectedInventory += bytes;
    }
    EXPECT_EQ(std::string(inventory), expectedInventory);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(words[i], tag.Word(1, i)) << i;
    }
}

// The words follow the ID whose length the reply announces: 12, 14 or 16 bytes for a 5-, 6- or 7-word EPC.
TEST_F(BusBackend, HartingReadEpcFindsTheWordsAfterTheAnnouncedId) {
    Connect(sim::BusFraming::Harting);
    const std::vector<uint16_t> scripted = {0x1111, 0x3800, 0xF8FB, 0xFDFE, 0xFF00, 0x4444, 0x5555, 0x6666};
    struct Case {
        const char* name;
        std::vector<uint16_t> epc; // set on the simulated tag; empty: the reader's answer is scripted
    };
    for (const Case& c : std::vector<Case>{{"5 words", {0xE200, 0xF8FB, 0xFDFE, 0xFFF8, 0x0001}},
                                           {"6 words", {0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, 0x0A51}},
                                           {"7 words", {}}}) {
        SCOPED_TRACE(c.name);
        if (c.epc.empty()) {
            // A tag with a 7-word EPC: header, type, format, header byte, ID of 16 bytes, 8 blocks of 2
            // bytes.
            sim->SetScript([&](const sim::BusRequest& request) -> std::optional<BusBytes> {
                BusBytes answer = {0x41, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 16};
                for (int i = 0; i < 8; ++i) {
                    answer.insert(answer.end(), {static_cast<uint8_t>(0x30 + i), static_cast<uint8_t>(i)});
                }
                answer.insert(answer.end(), {8, 0x10, 0x00, 0x00, 0x02});
                for (uint16_t w : scripted) {
                    answer.insert(answer.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
                }
                return request.Command() == 0x83 ? std::optional(answer) : std::nullopt;
            });
        } else {
            tag.SetEpc(c.epc);
        }
        int32_t words[8] = {};
        EXPECT_EQ(reader.ReadEpc(words), 0);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(words[i], c.epc.empty() ? scripted[i] : tag.Word(1, i)) << i;
        }
    }
}

TEST_F(BusBackend, HartingBankAccess) {
    Connect(sim::BusFraming::Harting);
    std::vector<int32_t> words(20, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 16), 0);
    EXPECT_EQ(reader.WriteBank(3, 5, 0x1234), 0);
    const std::vector<BusBytes> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0], (BusBytes{0x3F, 0x11, 0x88, 0x10, 0x01, 0x35, 0x10, 0x00, 0x00, 0x02, 0x10}));
    EXPECT_EQ(bodies[1], (BusBytes{0x3F, 0x11, 0x88, 0x10, 0x01, 0x35, 0x10, 0x10, 0x00, 0x02, 0x10}));
    // The bank read ends by proving the line in step with the version request.
    EXPECT_EQ(bodies[2], (BusBytes{0x3F, 0x11, 0x02}));
    EXPECT_EQ(bodies[3],
              (BusBytes{0x3F, 0x11, 0x88, 0x10, 0x01, 0x35, 0x11, 0x0A, 0x00, 0x03, 0x02, 0x12, 0x34}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], tag.Word(2, i)) << i;
    }
    EXPECT_EQ(words[16], -1);
    EXPECT_EQ(tag.Word(3, 5), 0x1234);
}

TEST_F(BusBackend, HartingFailures) {
    Connect(sim::BusFraming::Harting);
    // The second piece is answered with an error status every time.
    sim->SetScript([](const sim::BusRequest& request) -> std::optional<BusBytes> {
        if (request.Command() == 0x88 && request.body.size() > 7 && request.body[7] == 0x10) {
            return BusBytes{0x88, 0x81};
        }
        return std::nullopt;
    });
    std::vector<int32_t> words(16, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 16), 10); // the byte count of the last error reply
    EXPECT_EQ(sim->Requests().size(), 11u);
    EXPECT_EQ(words[7], tag.Word(2, 7));
    EXPECT_EQ(words[8], -1);

    // Garbage that ends like a frame fails its check after a second's wait for more; the next attempt waits
    // behind a marker request, whose reply is the same garbage: nothing more is asked.
    sim->SetScript(nullptr);
    sim->ClearRequests();
    sim->AddFault({sim::BusFaultKind::ReplaceWith, 0, {}, 0, {0x12, 0x34, 0x56, 0xFE}});
    char text[CReader::kTextSize] = "unchanged";
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Few), reader::kResultOutOfStep);
    ASSERT_EQ(sim->Requests().size(), 2u);
    EXPECT_EQ(sim->Requests()[1].body, (BusBytes{0x3F, 0x11, 0x02}));
    EXPECT_STREQ(text, "unchanged");
    EXPECT_TRUE(console.Has("  Error: reply failed its check\n"));
    EXPECT_EQ(console.texts.back(), "  Failed (-5006): line out of step: no answer to the marker request\n");
}

// On a line in doubt (here: a read went unanswered, its reply may still come) words count only once two reads
// in a row agree; a reader whose answers keep changing gives a clear failure and no word.
TEST_F(BusBackend, HartingWordsInDoubtCountOnlyWhenTwoReadsAgree) {
    Connect(sim::BusFraming::Harting);
    struct Case {
        const char* name;
        std::vector<int> answers; // the word each read is answered with in turn, the last one for the rest;
                                  // -1: no answer
        int32_t result;
        int32_t word;
        int reads;
    };
    const std::vector<Case> cases = {
        {"the second and third agree", {-1, 0x1111, 0x2222, 0x2222}, 0, 0x2222, 4},
        {"none agree",
         {-1, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007},
         reader::kResultUnconfirmed,
         -1,
         1 + CReader::kConfirmReads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        sim->SetScript([&](const sim::BusRequest& request) -> std::optional<BusBytes> {
            if (request.Command() != 0x88) {
                return std::nullopt;
            }
            const int answer = c.answers[std::min<size_t>(reads++, c.answers.size() - 1)];
            if (answer < 0) {
                return BusBytes{};
            }
            return BusBytes{
                0x88, 0x00, 0x00, 0x02, static_cast<uint8_t>(answer >> 8), static_cast<uint8_t>(answer)};
        });
        console.texts.clear();
        std::vector<int32_t> words(2, -1);
        EXPECT_EQ(reader.ReadBank(words.data(), 3, 0, 1), c.result) << console.All();
        EXPECT_EQ(words[0], c.word);
        EXPECT_EQ(words[1], -1);
        EXPECT_EQ(reads, c.reads) << console.All();
        EXPECT_TRUE(console.Has("  Words from Adr 000: not the same as the read before, read again\n"));
        if (c.result != 0) {
            EXPECT_TRUE(console.Has("  Words from Adr 000: no two of 8 reads in a row the same\n"));
            EXPECT_EQ(console.texts.back(), "  Failed (-5007): reads of the same words disagreed\n");
        }
    }
    sim->SetScript(nullptr);
}

TEST_F(BusBackend, TervikDiscovery) {
    struct Case {
        uint8_t deviceType;
        bool silent;
        bool found;
    };
    for (const Case& c : std::vector<Case>{{'r', false, true}, {'f', false, false}, {'r', true, false}}) {
        CollectingConsole console;
        CReader reader(&console);
        ASSERT_TRUE(TarnetLibraryOf(reader).IsLoaded());
        sim::BusReaderOptions options;
        options.deviceTypeCode = c.deviceType;
        options.baud = sim::BusReaderOptions::kLineBaud;
        sim::BusReaderSim device(tag, options);
        ASSERT_TRUE(device.Start());
        if (c.silent) {
            device.AddFault({sim::BusFaultKind::Silent, 0, {}, 0, {}});
        }
        MapComPorts({device.DevicePath(), "/nonexistent/ttyX"});
        reader.SetBusAddresses({.device = 63, .pc = 17});
        reader.SelectScan(CReader::BackendTervik);
        EXPECT_EQ(reader.ScanCom(1), c.found);
        ASSERT_FALSE(device.Requests().empty());
        EXPECT_EQ(device.Requests()[0].body, (BusBytes{0x3F, 0x11, 0x02, 0x00}));
        EXPECT_EQ(reader.GetBackend(), c.found ? 6 : 0);
        EXPECT_EQ(console.Has("Connected Reader: QRD500 V1.13 (865MHz)\n"), c.found);
        if (!c.found) {
            console.texts.clear();
            EXPECT_FALSE(reader.ScanCom(2));
            EXPECT_EQ(console.All(), "Scan COM Port 02\n  COM02 is /nonexistent/ttyX\nTARNET power off\n");
        }
        reader.Disconnect();
    }
}

TEST_F(BusBackend, TervikOperations) {
    Connect(sim::BusFraming::Tarnet);
    const std::vector<uint16_t> pcEpc = tag.PcAndEpc();
    std::vector<uint16_t> epcBank;
    ASSERT_TRUE(tag.ReadWords(1, 0, 8, epcBank));
    reader.ResetReader();
    EXPECT_EQ(reader.RfOn(), 0);
    EXPECT_EQ(reader.TriggerOn(), 0);
    EXPECT_EQ(reader.TriggerOff(), 0);
    char inventory[CReader::kTextSize] = {};
    char tid[CReader::kTextSize] = {};
    int32_t epc[8] = {};
    EXPECT_EQ(reader.Inventory(inventory, CReader::Attempts::Full), 0);
    EXPECT_EQ(reader.ReadTid(tid), 0);
    EXPECT_EQ(reader.ReadEpc(epc), 0);
    std::vector<int32_t> words(20, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 16), 0);
    EXPECT_EQ(reader.WriteBank(1, 2, 0xABCD), 0);

    const std::vector<BusBytes> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 10u);
    EXPECT_EQ(bodies[0], (BusBytes{0x3F, 0x11, 0x01}));
    EXPECT_EQ(bodies[1], (BusBytes{0x3F, 0x11, 0x81, 0xFF}));
    EXPECT_EQ(bodies[2], (BusBytes{0x3F, 0x11, 0x85, 0xFF}));
    EXPECT_EQ(bodies[3], (BusBytes{0x00, 0x11, 0x85, 0x00}));
    EXPECT_EQ(bodies[4], Concat({0x3F, 0x11, 0x83, 0x07, 0x10, 0x41}, kZeroId));
    EXPECT_EQ(bodies[5], Concat({0x3F, 0x11, 0x83, 0x02, 0x10, 0x80}, kZeroId));
    EXPECT_EQ(bodies[6], Concat({0x3F, 0x11, 0x83, 0x08, 0x10, 0x40}, kZeroId));
    EXPECT_EQ(bodies[7],
              Concat(Concat({0x3F, 0x11, 0x88, 0x10, 0x0C}, kZeroId), {0x10, 0x00, 0x00, 0x02, 0x10}));
    EXPECT_EQ(bodies[8],
              Concat(Concat({0x3F, 0x11, 0x88, 0x10, 0x0C}, kZeroId), {0x10, 0x10, 0x00, 0x02, 0x10}));
    EXPECT_EQ(bodies[9], Concat({0x3F, 0x11, 0x84, 0x01, 0x10, 0x42, 0x02}, Concat(kZeroId, {0xAB, 0xCD})));

    // The PC word announces six EPC words: 2 + 12 bytes.
    std::string expectedInventory;
    for (size_t i = 0; i < 7; ++i) {
        char bytes[16];
        std::snprintf(bytes, sizeof(bytes), "%s%02X %02X", i == 0 ? "" : " ", pcEpc[i] >> 8, pcEpc[i] & 0xFF);
        expectedInventory += bytes;
    }
    EXPECT_EQ(std::string(inventory), expectedInventory);
    EXPECT_EQ(std::string(tid).size(), 11u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(epc[i], epcBank[i]) << i;
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], tag.Word(2, i)) << i;
    }
    EXPECT_EQ(tag.Word(1, 2), 0xABCD);
    EXPECT_TRUE(console.Has("Reader Resetted\n"));
    EXPECT_EQ(console.texts.back(), "<AB><CD>\n");
}

// An EPC length code of 7 announces one word more than the 7 words read from EPC word 1 hold: the text is
// what was read.
TEST_F(BusBackend, TervikInventoryOfAnEpcLengthCodeOfSeven) {
    Connect(sim::BusFraming::Tarnet);
    tag.WriteWord(1, 1, 0x3800);
    char text[CReader::kTextSize] = {};
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Full), 0);
    std::string expected;
    for (int word = 1; word <= 7; ++word) {
        char bytes[16];
        std::snprintf(bytes, sizeof(bytes), "%s%02X %02X", word == 1 ? "" : " ", tag.Word(1, word) >> 8,
                      tag.Word(1, word) & 0xFF);
        expected += bytes;
    }
    EXPECT_EQ(std::string(text), expected);
}

TEST_F(BusBackend, TervikFailures) {
    Connect(sim::BusFraming::Tarnet);
    // An entry point that the library lacks is never called: the operation fails with a code of its own.
    CTarnetLibrary& library = TarnetLibraryOf(reader);
    const auto tagFunction = library.tagFunction;
    library.tagFunction = nullptr;
    std::vector<int32_t> none(4, -1);
    EXPECT_EQ(reader.ReadBank(none.data(), 3, 0, 4), reader::kResultMissingFunction);
    EXPECT_EQ(console.texts.back(), "  Failed (-5003): function missing in the reader library\n");
    EXPECT_TRUE(sim->Requests().empty());
    library.tagFunction = tagFunction;

    // A word address that the block address cannot carry is refused before anything is sent.
    EXPECT_EQ(reader.WriteBank(2, 64, 0x1000), -2008);
    EXPECT_TRUE(sim->Requests().empty());

    tag.SetPresent(false);
    char text[CReader::kTextSize] = "unchanged";
    EXPECT_EQ(reader.ReadTid(text), -3128); // status 0x80: no transponder
    EXPECT_EQ(sim->Requests().size(), 10u);
    EXPECT_STREQ(text, "unchanged");

    sim->ClearRequests();
    std::vector<int32_t> words(8, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 3, 0, 4), -3128);
    EXPECT_EQ(sim->Requests().size(), 10u);
    EXPECT_EQ(words[0], -1);
}

} // namespace
