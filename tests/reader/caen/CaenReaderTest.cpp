// The CAEN backend of CReader against the stand-in CAEN library and its simulated reader.
#include <cstdio>

#include "CReader.h"
#include "CaenLibrary.h"
#include "LibraryReaderFixture.h"

namespace {

std::string HexBytes(const std::vector<uint16_t>& words) {
    std::string text;
    char byte[8];
    for (uint16_t w : words) {
        for (int b : {w >> 8, w & 0xFF}) {
            std::snprintf(byte, sizeof(byte), "%s%02X", text.empty() ? "" : " ", b);
            text += byte;
        }
    }
    return text;
}

class CaenReader : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"CAENSIM_MODEL", "CAENSIM_SERIAL", "CAENSIM_TAG_PRESENT"}) {
            env.Unset(name);
        }
        env.Set("CAENSIM_COM_READER", "4");
        reader.SelectScan(CReader::BackendCaen);
    }

    void Connect() {
        ASSERT_TRUE(reader.ScanCom(4)) << console.All();
        TakeText(console);
    }

    ScopedEnvironment env;
    CollectingConsole console;
    CReader reader{&console};
};

struct ConnectCase {
    const char* label;
    const char* model;
    int port;
    const char* name;  // nullptr: not connected
    const char* lines; // console lines after the device line
};

class CaenConnect : public CaenReader, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(CaenConnect, IdentifiesTheModelByItsFirstSixCharacters) {
    const ConnectCase& c = GetParam();
    env.Set("CAENSIM_MODEL", c.model);
    const bool connected = reader.ScanCom(c.port);
    char name[CReader::kTextSize];
    reader.GetReaderName(name);
    EXPECT_EQ(connected, c.name != nullptr);
    EXPECT_STREQ(name, c.name ? c.name : "No Reader Connected");
    EXPECT_EQ(reader.GetBackend(), c.name ? 4 : 0);
    const size_t at = console.All().find("CAEN ");
    ASSERT_NE(at, std::string::npos) << console.All();
    EXPECT_EQ(console.All().substr(at), c.lines);
    EXPECT_EQ(CaenTagOf(reader) != nullptr, connected);
    reader.Disconnect();
    EXPECT_EQ(CaenTagOf(reader), nullptr);
    // The connection was closed: the reader connects again.
    env.Set("CAENSIM_MODEL", "A829EU");
    EXPECT_TRUE(reader.ScanCom(4));
}

INSTANTIATE_TEST_SUITE_P(
    Models, CaenConnect,
    ::testing::Values(
        ConnectCase{"A828EU", "A828EU", 4, "CAEN A828EU",
                    "CAEN Model: A828EU\nCAEN Serial Number: 0000412\nConnected Reader: CAEN A828EU\n"},
        ConnectCase{"A829EUWithSuffix", "A829EU/XR", 4, "CAEN A829EU",
                    "CAEN Model: A829EU/XR\nCAEN Serial Number: 0000412\n"
                    "Connected Reader: CAEN A829EU\n"},
        ConnectCase{"OtherModel", "A528", 4, nullptr, "CAEN Model: A528\nCAEN Serial Number: 0000412\n"},
        // A library text with control characters stays on its console line.
        ConnectCase{"ModelWithLineBreak", "A528\r\nX", 4, nullptr,
                    "CAEN Model: A528<CR><LF>X\nCAEN Serial Number: 0000412\n"},
        ConnectCase{"NoReaderOnPort", "A828EU", 3, nullptr, "CAEN power off\n"}));

TEST_F(CaenReader, ResetPowerInventoryAndTid) {
    Connect();
    reader.m_result = 5;
    reader.ResetReader(); // the set-up call's result lands in m_result
    EXPECT_EQ(reader.m_result, 0);
    EXPECT_EQ(TakeText(console), "Reset Reader\n");

    EXPECT_EQ(reader.RfOn(), 0);
    EXPECT_EQ(TakeText(console), "Tag RF On\nCAEN Rx: Power On\n");

    char text[CReader::kTextSize];
    ASSERT_EQ(reader.Inventory(text, CReader::Attempts::Full), 0);
    const std::string epc = HexBytes(FreshTagWords(sim::BankEpc, 2, 6));
    EXPECT_EQ(text, epc);
    EXPECT_EQ(TakeText(console), "Tag Inventory\nCAEN Rx: " + epc + "\n");

    ASSERT_EQ(reader.ReadTid(text), 0);
    const std::string tid = HexBytes(FreshTagWords(sim::BankTid, 0, 2));
    EXPECT_EQ(text, tid);
    EXPECT_EQ(TakeText(console), "Tag Read TID\nCAEN Rx: " + tid + "\n");
}

TEST_F(CaenReader, InventoryWithoutTagFailsAndReadsGoThroughOwnRecord) {
    Connect();
    char text[CReader::kTextSize];
    ASSERT_EQ(reader.Inventory(text, CReader::Attempts::Full), 0);
    const uint8_t* list = CaenTagOf(reader);
    env.Set("CAENSIM_TAG_PRESENT", "0");
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Full), -1);
    EXPECT_EQ(Occurrences(console.All(), "CAEN Rx: Error -1\n"), 10);
    EXPECT_NE(CaenTagOf(reader), list);
    EXPECT_NE(CaenTagOf(reader), nullptr);
    env.Set("CAENSIM_TAG_PRESENT", "1");
    EXPECT_EQ(reader.ReadTid(text), 0);
}

struct ReadCase {
    const char* label;
    int bank;
    int address;
    int count;
    std::vector<int> pieceBytes;
};

class CaenRead : public CaenReader, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CaenRead, ReadsPiecesOfUpTo64Bytes) {
    const ReadCase& c = GetParam();
    Connect();
    std::vector<int32_t> words(c.address + c.count + 1, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), c.bank, c.address, c.count), 0) << console.All();
    const std::vector<uint16_t> expected = FreshTagWords(c.bank, c.address, c.count);
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(words[c.address + i], expected[i]);
    }
    EXPECT_EQ(words.back(), -1);

    // Each piece logs "CAEN Rx: ", then every byte as its own text, then the line end.
    std::vector<std::string> pieceTexts;
    size_t at = 1; // after the title
    ASSERT_GT(console.texts.size(), 0u);
    for (int bytes : c.pieceBytes) {
        ASSERT_LT(at, console.texts.size());
        EXPECT_EQ(console.texts[at], "CAEN Rx: ");
        at += static_cast<size_t>(bytes) + 1;
        ASSERT_LT(at, console.texts.size());
        EXPECT_EQ(console.texts[at], "\n");
        ++at;
    }
    EXPECT_EQ(at, console.texts.size());
    char first[8];
    std::snprintf(first, sizeof(first), "%02X ", expected[0] >> 8);
    EXPECT_EQ(console.texts[2], first);
}

INSTANTIATE_TEST_SUITE_P(Pieces, CaenRead,
                         ::testing::Values(ReadCase{"FortyWords", 3, 0, 40, {64, 16}},
                                           ReadCase{"WholeTid", 2, 0, 16, {32}},
                                           ReadCase{"ThreeFromWord8", 0, 8, 3, {6}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaenReader, WrittenWordReadsBackAndFailedWriteReportsItsResult) {
    Connect();
    EXPECT_EQ(reader.WriteBank(3, 5, 0x1234), 0);
    EXPECT_EQ(TakeText(console), "Tag Write Bank 03, Adr 005\nCAEN Tx: 12 34\n");
    int32_t words[6] = {};
    ASSERT_EQ(reader.ReadBank(words, 3, 5, 1), 0);
    EXPECT_EQ(words[5], 0x1234);

    TakeText(console);
    EXPECT_EQ(reader.WriteBank(2, 1, 0xBEEF), -6); // TID word 1 is read-only
    EXPECT_EQ(Occurrences(console.All(), "CAEN Tx: BE EF\nCAEN Rx: Error -6\n"), 10);
}

} // namespace
