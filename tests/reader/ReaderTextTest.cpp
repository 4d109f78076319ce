#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend.h"
#include "CReader.h"
#include "ReaderFixture.h"
#include "ReaderText.h"

using namespace reader;

namespace {

std::string Text(void (*append)(TextWriter&, const uint8_t*, size_t), const std::vector<uint8_t>& bytes,
                 size_t capacity = 256) {
    std::vector<char> buffer(capacity);
    TextWriter out(buffer.data(), buffer.size());
    append(out, bytes.data(), bytes.size());
    return buffer.data();
}

} // namespace

TEST(ReaderText, Formats) {
    struct Case {
        void (*append)(TextWriter&, const uint8_t*, size_t);
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {AppendScemtecReadable, {0x02, '1', '0', '0', '1', 0x03, 0x01}, "[STX]1001[ETX][SOH]"},
        {AppendScemtecReadable, {0x00, 0x20, 0x7F, 0x1F, 0x80, 0xB0, 'y'}, "[NUL][SP][DEL][US]\x80\xB0y"},
        {AppendHexBytes, {0x0E, 0x20, 0xAB}, "0E 20 AB"},
        {AppendHexWords, {0xE2, 0x00, 0x34, 0x12, 0x99}, "E200 3412"},
        {AppendFeigBlocks, {0x00, 0xE2, 0x80, 0x01, 0x11, 0x05, 0x02}, "E280 1105"},
        {AppendTextGroups, {'3', '0', '0', '8', '3', '3', 'B', '2', 'D', 'D'}, "3008 33B2 DD"},
        {AppendReplyLine, {'E', '2', '0', '0', '\r', 'X', '\r'}, "E200"},
        {AppendReplyLine, {'E', '2', '0'}, "E20"},
        {AppendCrShown, {'O', 'K', '\r', 'A', '\r'}, "OK<CR>A<CR>"},
        // A device's control bytes stay visible and never end the text.
        {AppendCrShown, {'E', 0x00, '2', '\n', 0x7F, 0xB0, '\r'}, "E<NUL>2<LF><DEL>\xB0<CR>"},
        {AppendReplyLine, {'E', 0x00, '2', 0x1B, '\r', 0x00}, "E<NUL>2<ESC>"},
        {AppendTextGroups, {'3', 0x00, '0', '8', 0x09, '3'}, "3<NUL>08 <TAB>3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.append, c.bytes), c.expected);
    }
}

TEST(ReaderText, WriterCutsAtItsCapacity) {
    const std::vector<uint8_t> bytes(100, 0x02);
    EXPECT_EQ(Text(AppendScemtecReadable, bytes, 12), "[STX][STX]["); // 11 characters and the NUL
    EXPECT_EQ(Text(AppendHexBytes, bytes, 6), "02 02");
}

TEST(ReaderText, HexTextToBytesSkipsNonDigits) {
    uint8_t bytes[8] = {};
    EXPECT_EQ(HexTextToBytes("83 06 10 42", bytes, sizeof(bytes)), 4u);
    EXPECT_EQ(std::memcmp(bytes, "\x83\x06\x10\x42", 4), 0);
    EXPECT_EQ(HexTextToBytes("a-b:0F zz 1", bytes, sizeof(bytes)), 2u);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0x0F);
    EXPECT_EQ(HexTextToBytes("0102030405", bytes, 2), 2u);
}

TEST(ReaderText, HexGroupsToWordsStopsAtTheFirstBadGroup) {
    struct Case {
        std::string text;
        size_t max;
        std::vector<int32_t> words;
    };
    const std::vector<Case> cases = {
        {"E2003412", 8, {0xE200, 0x3412}},
        {"e200zz12", 8, {0xE200}},
        {"E20034", 8, {0xE200}},
        {"000100020003", 2, {1, 2}},
        {"", 8, {}},
    };
    for (const Case& c : cases) {
        int32_t words[8] = {};
        const size_t n =
            HexGroupsToWords(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), words, c.max);
        EXPECT_EQ(std::vector<int32_t>(words, words + n), c.words) << c.text;
    }
}

TEST(ReaderText, ScemtecBlockCheck) {
    EXPECT_EQ(ScemtecBcc(reinterpret_cast<const uint8_t*>("1001"), 4), 0x01);
    EXPECT_EQ(ScemtecBcc(reinterpret_cast<const uint8_t*>("0"), 1), 0x31);
    // Bytes that XOR to 0x01 give the check byte 0x00.
    EXPECT_EQ(ScemtecBcc(reinterpret_cast<const uint8_t*>("01"), 2), 0x00);
}

TEST(ReaderText, MetratecErrorReplies) {
    struct Case {
        std::string reply;
        bool error;
    };
    const std::vector<Case> cases = {
        {"ACE\r", true},       {"ACE12\r", false}, {"OK\r", false}, {"OK!\r", false}, {"NCM\r", true},
        {"TNR\r", true},       {"H\r", true},      {"I\r", true},   {"RNE\r", true},  {"PDE\r", true},
        {"FLE\r", true},       {"F0A1\r", false},  {"CER\r", true}, {"C0\r", false},  {"A1\r", false},
        {"E2003412\r", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMetratecErrorReply(reinterpret_cast<const uint8_t*>(c.reply.data()), c.reply.size()),
                  c.error)
            << c.reply;
    }
}

TEST(ReaderText, VersionWeights) {
    long weight = 0;
    ASSERT_TRUE(VersionWeight("05.07.07", weight));
    EXPECT_EQ(weight, 5 * 65536 + 7 * 256 + 7);
    EXPECT_FALSE(VersionWeight("5.7", weight));
    EXPECT_FALSE(VersionWeight("abc", weight));
}

// Each reader family's inventory text of the simulated tag gives the same EPC; a text off its family's form
// gives none rather than a wrong one.
TEST(ReaderText, CanonicalEpcOfEachFamilysText) {
    using Groups = EpcTextForm::Groups;
    const std::string epc = "300833B2DDD9014000000A51";
    struct Case {
        const char* family;
        std::string text;
        std::string expected;
    };
    const auto rowOf = [](const char* name) { return FindBackendNamed(name)->epcText; };
    const Case cases[] = {
        {"tervik", "30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51", epc},
        {"harting", "0E 30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51", epc},
        {"scemtec", "3000 3008 33B2 DDD9 0140 0000 0A51", epc},
        {"metratec", "300833B2DDD9014000000A51", epc},
        {"metratec", "300833b2ddd9014000000a51", epc}, // lower case comes out upper
        {"feig", "3008 33B2 DDD9 0140 0000 0A51", epc},
        {"caen", "30 08 33 B2 DD D9 01 40 00 00 0A 51", epc},
        // The words read reach past a shorter EPC: the PC word says where it ends.
        {"scemtec", "1000 3008 33B2 0000 0000 0000 0000", "300833B2"},
        {"tervik", "10 00 30 08 33 B2", "300833B2"},
        // Fewer words than the PC word announces (a length code of 7 on 7 words read).
        {"tervik", "38 00 30 08 33 B2 DD D9 01 40 00 00 0A 51", ""},
        // A length byte that does not count what follows it.
        {"harting", "0C 30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51", ""},
        {"harting", "0E", ""},
        // Another family's text, other groups, stray blanks or characters.
        {"metratec", "30 00 30 08 33 B2", ""},
        {"caen", "3008 33B2", ""},
        {"feig", "30 08 33 B2", ""},
        {"feig", "3008  33B2", ""},
        {"feig", "3008 33B2 ", ""},
        {"feig", " 3008 33B2", ""},
        {"caen", "30 08 33 B", ""},
        {"metratec", "300833B", ""},
        {"metratec", "3008G3B2", ""},
        {"metratec", "TNR", ""},
        {"tervik", "Not Found", ""},
        // No EPC word at all.
        {"metratec", "", ""},
        {"tervik", "00 00", ""},
        {"scemtec", "0000 0000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + ": \"" + c.text + "\"");
        EXPECT_EQ(CanonicalEpc(c.text, rowOf(c.family)), c.expected);
    }
    EXPECT_EQ(
        CanonicalEpc("3008 33B2", {.groups = Groups::Words, .lengthByteFirst = false, .pcWordFirst = false}),
        "300833B2");
}

TEST(ReaderProfiles, SelectProfile) {
    struct Case {
        int code;
        uint8_t selected;
        std::string name;
        int vendor;
    };
    const std::vector<Case> cases = {
        {0x37, 0x37, "FEIG MRU200", 1},         {0x42, 0x00, "No Reader Connected", 0},
        {0x00, 0x00, "No Reader Connected", 0}, {0x1B1, 0xB1, "TERVIK QRD500", 6},
        {0x67, 0x67, "SCEMTEC SIH900", 2},      {0xA1, 0xA1, "METRATEC DESKID UHF", 5},
        {0x88, 0x88, "HARTING QRD500", 3},      {0x9A, 0x9A, "CAEN A829EU", 4},
    };
    CollectingConsole console;
    CReader reader(&console);
    for (const Case& c : cases) {
        EXPECT_EQ(reader.SelectProfile(c.code), c.selected);
        char name[CReader::kTextSize];
        EXPECT_EQ(reader.GetReaderName(name), static_cast<int32_t>(c.name.size()));
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(reader.Profile().vendor, c.vendor);
    }
    EXPECT_TRUE(console.texts.empty());
}

TEST(ReaderUnconnected, OperationsFailWithoutSendingAndSaySo) {
    CollectingConsole console;
    CReader reader(&console);
    reader.Disconnect();
    EXPECT_TRUE(console.texts.empty());

    // An old result never passes as the result of an operation that could not run.
    reader.m_result = 0;
    int32_t words[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    char text[CReader::kTextSize] = "unchanged";
    const int32_t notConnected = reader::kResultNotConnected;
    EXPECT_EQ(reader.RfOn(), notConnected);
    EXPECT_EQ(reader.Inventory(text, CReader::Attempts::Full), notConnected);
    EXPECT_EQ(reader.ReadTid(text), notConnected);
    EXPECT_EQ(reader.ReadEpc(words), notConnected);
    EXPECT_EQ(reader.ReadBank(words, 0, 1, 3), notConnected);
    EXPECT_EQ(reader.WriteBank(2, 14, 0x1000), notConnected);
    EXPECT_EQ(reader.TriggerOff(), notConnected);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(words[1], 7);
    const std::string failed = "  Failed (-5001): no reader connected\n";
    EXPECT_EQ(console.All(), "Tag RF On\n" + failed + "Tag Inventory\n" + failed + "Tag Read TID\n" + failed +
                                 "Tag Read EPC\n" + failed + "Tag Read Bank 00, Adr 001\n" + failed +
                                 "Tag Write Bank 02, Adr 00E\n" + failed + "Tag Trigger Off\n" + failed);
    EXPECT_EQ(reader.GetBackend(), 0);
    EXPECT_FALSE(reader.IsConnected());
}

TEST(ReaderUnconnected, ScanWithoutSelectionOpensNothing) {
    CollectingConsole console;
    CReader reader(&console);
    MapComPorts({"/dev/null"});
    EXPECT_FALSE(reader.ScanCom(1));
    EXPECT_EQ(console.All(), "Scan COM Port 01\n");
    EXPECT_FALSE(reader.ScanUsb(3));
    EXPECT_EQ(console.All(), "Scan COM Port 01\nScan USB Port 03\n");
}

TEST(ReaderUnconnected, PortThatIsNoTerminalReportsPowerOff) {
    struct Case {
        int backend;
        std::string message;
    };
    const std::vector<Case> cases = {{CReader::BackendScemtec, "SIH900 power off\n"},
                                     {CReader::BackendHarting, "RF800 power off\n"},
                                     {CReader::BackendMetratec, "DeskID power off\n"}};
    MapComPorts({"/dev/null", "/nonexistent/ttyX"});
    for (const Case& c : cases) {
        CollectingConsole console;
        CReader reader(&console);
        reader.SelectScan(c.backend);
        EXPECT_FALSE(reader.ScanCom(1));
        EXPECT_EQ(console.All(), "Scan COM Port 01\n  COM01 is /dev/null\n" + c.message);
        console.texts.clear();
        EXPECT_FALSE(reader.ScanCom(2));
        EXPECT_EQ(console.All(), "Scan COM Port 02\n  COM02 is /nonexistent/ttyX\n");
        console.texts.clear();
        EXPECT_FALSE(reader.ScanCom(3));
        EXPECT_EQ(console.All(), "Scan COM Port 03\n  COM03 has no device\n");
        EXPECT_EQ(reader.GetBackend(), 0);
        EXPECT_FALSE(reader.IsConnected());
    }
}
