// The FEIG backend of CReader against the stand-in FEIG libraries and their simulated reader.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "CReader.h"
#include "FeigLibrary.h"
#include "LibraryReaderFixture.h"

namespace {

constexpr int kAnyByte = -1;

// A FEIG frame line as the console shows it: length, bus address 255, command, the bytes given (kAnyByte
// matches any), two CRC bytes.
std::string FrameLine(const char* direction, int command, const std::vector<int>& bytes) {
    char text[16];
    std::string line = direction;
    std::snprintf(text, sizeof(text), " %02X FF %02X", static_cast<int>(bytes.size() + 5), command);
    line += text;
    for (int b : bytes) {
        if (b == kAnyByte) {
            line += " [0-9A-F]{2}";
            continue;
        }
        std::snprintf(text, sizeof(text), " %02X", b);
        line += text;
    }
    return line + " [0-9A-F]{2} [0-9A-F]{2}\n";
}

// Request and reply lines of one successful exchange that answers no data.
std::string Exchange(int command, const std::vector<int>& request) {
    return FrameLine(" >>", command, request) + FrameLine(" <<", command, {0x00});
}

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

std::string Hex4(const std::vector<uint16_t>& words) {
    std::string text;
    char word[8];
    for (uint16_t w : words) {
        std::snprintf(word, sizeof(word), "%s%04X", text.empty() ? "" : " ", w);
        text += word;
    }
    return text;
}

class FeigReader : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"FEIGSIM_COM_PORTS", "FEIGSIM_USB_READERS", "FEIGSIM_READER_TYPE", "FEIGSIM_SILENT",
              "FEIGSIM_ISO_FAIL_FIRST", "FEIGSIM_ISO_FAIL_AFTER", "FEIGSIM_TAG_PRESENT",
              "FEIGSIM_FEISC_VERSION", "FEIGSIM_FECOM_VERSION", "FEIGSIM_FEUSB_VERSION"}) {
            env.Unset(name);
        }
        env.Set("FEIGSIM_COM_READER", "2");
        env.Set("FEIGSIM_USB_READERS", "1");
        reader.SelectScan(CReader::BackendFeig);
    }

    void Connect(bool onCom) {
        const bool connected = onCom ? reader.ScanCom(2) : reader.ScanUsb(1);
        ASSERT_TRUE(connected) << console.All();
        ASSERT_EQ(FeigHandlesOf(reader).onCom, onCom);
        TakeText(console);
    }

    ScopedEnvironment env;
    CollectingConsole console;
    CReader reader{&console};
};

struct ComScanCase {
    const char* label;
    const char* readerType;
    int scannedPort;
    const char* name; // nullptr: no reader connects
    const char* bufferLines;
};

class FeigComScan : public FeigReader, public ::testing::WithParamInterface<ComScanCase> {};

TEST_P(FeigComScan, IdentifiesTheReaderTypeOrClosesThePortAgain) {
    const ComScanCase& c = GetParam();
    env.Set("FEIGSIM_READER_TYPE", c.readerType);
    const bool connected = reader.ScanCom(c.scannedPort);

    char name[CReader::kTextSize];
    reader.GetReaderName(name);
    char title[32];
    std::snprintf(title, sizeof(title), "Scan COM Port %02d\n", c.scannedPort);
    EXPECT_EQ(console.All().rfind(title, 0), 0u) << console.All();
    if (c.name == nullptr) {
        EXPECT_FALSE(connected);
        EXPECT_FALSE(reader.IsConnected());
        EXPECT_EQ(reader.GetBackend(), 0);
        EXPECT_STREQ(name, "No Reader Connected");
        EXPECT_EQ(console.All().find("Connected Reader"), std::string::npos);
        EXPECT_EQ(FeigHandlesOf(reader).comPort, 0);
        EXPECT_EQ(FeigHandlesOf(reader).reader, 0);
    } else {
        EXPECT_TRUE(connected);
        EXPECT_EQ(reader.GetBackend(), 1);
        EXPECT_STREQ(name, c.name);
        // Reader information: the reader type in data byte 4, then the buffer sizes.
        const int type = static_cast<int>(std::strtol(c.readerType, nullptr, 0));
        const std::vector<int> info{0x00,     kAnyByte, kAnyByte, kAnyByte, kAnyByte, type,
                                    kAnyByte, kAnyByte, kAnyByte, kAnyByte, kAnyByte, kAnyByte};
        EXPECT_TRUE(Matches(console.All(), FrameLine(" >>", 0x66, {0x00}) + FrameLine(" <<", 0x66, info) +
                                               "Connected Reader: " + c.name + "\n" + c.bufferLines))
            << console.All();
        reader.Disconnect();
        EXPECT_FALSE(reader.IsConnected());
        EXPECT_EQ(FeigHandlesOf(reader).comPort, 0);
    }
    // Nothing stays open: with the reader answering, the same port connects at once.
    env.Set("FEIGSIM_READER_TYPE", "0x5D");
    env.Set("FEIGSIM_COM_PORTS", std::to_string(c.scannedPort));
    env.Set("FEIGSIM_COM_READER", std::to_string(c.scannedPort));
    EXPECT_TRUE(reader.ScanCom(c.scannedPort)) << console.All();
}

constexpr const char* kLruBuffers = "  Rx-Buffer: 2048\n  Tx-Buffer: 2048\n";
INSTANTIATE_TEST_SUITE_P(Types, FeigComScan,
                         ::testing::Values(ComScanCase{"Mru200", "0x37", 2, "FEIG MRU200",
                                                       "  Rx-Buffer: 256\n  Tx-Buffer: 256\n"},
                                           ComScanCase{"Lru1000", "0x5C", 2, "FEIG LRU1000", kLruBuffers},
                                           ComScanCase{"Lru2000", "0x5D", 2, "FEIG LRU2000", kLruBuffers},
                                           ComScanCase{"Lru3000", "0x5E", 2, "FEIG LRU3000", kLruBuffers},
                                           ComScanCase{"TypeWithoutProfile", "0x70", 2, nullptr, ""},
                                           ComScanCase{"OtherMakersType", "0x67", 2, nullptr, ""},
                                           ComScanCase{"PortWithoutReader", "0x5D", 3, nullptr, ""},
                                           ComScanCase{"PortMissing", "0x5D", 7, nullptr, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FeigReader, SilentReaderIsNotConnected) {
    env.Set("FEIGSIM_SILENT", "1");
    EXPECT_FALSE(reader.ScanCom(2));
    EXPECT_FALSE(reader.ScanUsb(1));
    EXPECT_EQ(reader.GetBackend(), 0);
    EXPECT_EQ(FeigHandlesOf(reader).usbDevice, 0);
}

TEST_F(FeigReader, ScanWithoutFeigSelectionOpensNothing) {
    reader.SelectScan(CReader::BackendNone);
    EXPECT_FALSE(reader.ScanUsb(1));
    EXPECT_EQ(console.All(), "Scan USB Port 01\n");
    reader.SelectScan(CReader::BackendFeig);
    EXPECT_TRUE(reader.ScanUsb(1)); // the device was not left open by the first scan
}

struct UsbScanCase {
    const char* label;
    const char* devices;
    const char* firstType;  // reader type while index 1 is scanned
    const char* secondType; // reader type while index 2 is scanned
    int connectedAt;        // 0: neither index connects
};

class FeigUsbScan : public FeigReader, public ::testing::WithParamInterface<UsbScanCase> {};

TEST_P(FeigUsbScan, ScansIndexesInTurn) {
    const UsbScanCase& c = GetParam();
    env.Set("FEIGSIM_USB_READERS", c.devices);
    env.Set("FEIGSIM_READER_TYPE", c.firstType);
    const bool first = reader.ScanUsb(1);
    EXPECT_EQ(first, c.connectedAt == 1);
    if (!first) {
        env.Set("FEIGSIM_READER_TYPE", c.secondType);
        EXPECT_EQ(reader.ScanUsb(2), c.connectedAt == 2);
    }
    EXPECT_EQ(reader.IsConnected(), c.connectedAt != 0);
    EXPECT_FALSE(FeigHandlesOf(reader).onCom);
    EXPECT_EQ(console.All().rfind("Scan USB Port 01\n", 0), 0u);
    if (c.connectedAt != 0) {
        EXPECT_NE(console.All().find("Connected Reader: FEIG LRU1000\n  Rx-Buffer: 2048\n"),
                  std::string::npos);
        EXPECT_GE(FeigHandlesOf(reader).usbDevice, 1);
    } else {
        EXPECT_EQ(FeigHandlesOf(reader).usbDevice, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FeigUsbScan,
                         ::testing::Values(UsbScanCase{"FirstDevice", "1", "0x5C", "0x5C", 1},
                                           UsbScanCase{"NoDevice", "0", "0x5C", "0x5C", 0},
                                           UsbScanCase{"SecondAfterWrongType", "2", "0x70", "0x5C", 2},
                                           UsbScanCase{"NoFurtherDevice", "1", "0x70", "0x5C", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

struct VersionCase {
    const char* label;
    const char* feisc;
    const char* fecom;
    const char* feusb;
    bool sufficient;
    const char* report;
    const char* console;
};

class FeigVersions : public FeigReader, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FeigVersions, ReportsEveryLibraryBelowItsMinimum) {
    const VersionCase& c = GetParam();
    env.Set("FEIGSIM_FEISC_VERSION", c.feisc);
    env.Set("FEIGSIM_FECOM_VERSION", c.fecom);
    env.Set("FEIGSIM_FEUSB_VERSION", c.feusb);
    char report[CReader::kTextSize];
    EXPECT_EQ(reader.CheckLibraryVersions(report), c.sufficient);
    EXPECT_STREQ(report, c.report);
    EXPECT_EQ(console.All(), c.console);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FeigVersions,
    ::testing::Values(
        VersionCase{"AllAtMinimum", "05.07.07", "02.08.04", "03.03.05", true, "Required Library Versions\n",
                    "Check Library Versions\n  FEISC.DLL 05.07.07 - Ok\n  FECOM.DLL 02.08.04 - Ok\n"
                    "  FEUSB.DLL 03.03.05 - Ok\n"},
        VersionCase{"FeiscOnePatchBelow", "05.07.06", "02.08.04", "03.03.05", false,
                    "Required Library Versions\n  FEISC.DLL 05.07.07\n",
                    "Check Library Versions\n  FEISC.DLL 05.07.06 - Error\n  FECOM.DLL 02.08.04 - Ok\n"
                    "  FEUSB.DLL 03.03.05 - Ok\n"},
        VersionCase{"HigherMinorLowerPatch", "05.08.00", "03.00.00", "03.04.01", true,
                    "Required Library Versions\n",
                    "Check Library Versions\n  FEISC.DLL 05.08.00 - Ok\n  FECOM.DLL 03.00.00 - Ok\n"
                    "  FEUSB.DLL 03.04.01 - Ok\n"},
        VersionCase{"FecomAndFeusbBelow", "06.00.00", "02.08.03", "02.09.09", false,
                    "Required Library Versions\n  FECOM.DLL 02.08.04\n  FEUSB.DLL 03.03.05\n",
                    "Check Library Versions\n  FEISC.DLL 06.00.00 - Ok\n  FECOM.DLL 02.08.03 - Error\n"
                    "  FEUSB.DLL 02.09.09 - Error\n"},
        VersionCase{"UnreadableVersion", "05.07.07", "02.08.04", "unknown", false,
                    "Required Library Versions\n  FEUSB.DLL 03.03.05\n",
                    "Check Library Versions\n  FEISC.DLL 05.07.07 - Ok\n  FECOM.DLL 02.08.04 - Ok\n"
                    "  FEUSB.DLL unknown - Error\n"}),
    [](const auto& info) { return std::string(info.param.label); });

class FeigConnected : public FeigReader, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FeigReader::SetUp();
        Connect(GetParam());
    }
};

TEST_P(FeigConnected, ReaderManagementSendsItsCommandsToAddress255) {
    reader.ResetReader();
    EXPECT_TRUE(Matches(TakeText(console), "^Reset Reader\n" + Exchange(0x63, {}) + "$"));
    reader.SetAnticollision(false);
    EXPECT_TRUE(Matches(TakeText(console), "^Disable Anticollision\n" +
                                               Exchange(0x81, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                                               "$"));
    reader.SetAnticollision(true);
    EXPECT_TRUE(Matches(TakeText(console), "^Enable Anticollision\n" +
                                               Exchange(0x81, {5, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 0}) +
                                               "$"));
    reader.ResetConfigEeprom();
    EXPECT_TRUE(Matches(TakeText(console), "^Reset Config EEROM\n" + Exchange(0x83, {0xC0}) + "$"));
}

TEST_P(FeigConnected, OperationsWithoutFeigBranchSendNothing) {
    reader.m_result = 0;
    // The field follows the trigger operations on FEIG readers.
    EXPECT_EQ(reader.RfOn(), reader::kResultNotSupported);
    int32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reader.ReadEpc(words), reader::kResultNotSupported);
    EXPECT_EQ(TakeText(console), "Tag RF On\n  Failed (-5002): not supported by this reader\n"
                                 "Tag Read EPC\n  Failed (-5002): not supported by this reader\n");
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[7], 8);
}

TEST_P(FeigConnected, TriggerSwitchesTheField) {
    EXPECT_EQ(reader.TriggerOn(), 0);
    EXPECT_TRUE(Matches(TakeText(console), "^Tag Trigger On\n" + Exchange(0x6A, {0x01}) + "$"));
    EXPECT_EQ(reader.TriggerOff(), 0);
    EXPECT_TRUE(Matches(TakeText(console), "^Tag Trigger Off\n" + Exchange(0x6A, {0x00}) + "$"));
}

TEST_P(FeigConnected, InventoryAndTidGiveTheTagIdentity) {
    char text[CReader::kTextSize];
    ASSERT_EQ(reader.Inventory(text, CReader::Attempts::Full), 0);
    EXPECT_EQ(text, Hex4(FreshTagWords(sim::BankEpc, 2, 6)));
    EXPECT_TRUE(Matches(TakeText(console), "^Tag Inventory\n" + FrameLine(" >>", 0xB0, {0x01, 0x00})));
    ASSERT_EQ(reader.ReadTid(text), 0);
    EXPECT_EQ(text, Hex4(FreshTagWords(sim::BankTid, 0, 2)));
    EXPECT_TRUE(Matches(TakeText(console),
                        "^Tag Read TID\n" + FrameLine(" >>", 0xB0, {0x23, 0x20, 0x02, 0x00, 0x00, 0x02})));
}

TEST_P(FeigConnected, WrittenWordReadsBack) {
    EXPECT_EQ(reader.WriteBank(3, 5, 0x1234), 0);
    EXPECT_TRUE(Matches(TakeText(console),
                        "^Tag Write Bank 03, Adr 005\n" +
                            Exchange(0xB0, {0x24, 0x20, 0x03, 0x00, 0x05, 0x01, 0x02, 0x12, 0x34}) + "$"));
    int32_t words[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(reader.ReadBank(words, 3, 5, 1), 0);
    EXPECT_EQ(words[5], 0x1234);
    EXPECT_EQ(words[4], -1);
    EXPECT_EQ(words[6], -1);
}

TEST_P(FeigConnected, WriteRefusedByTheTagFailsAfterTenAttempts) {
    EXPECT_NE(reader.WriteBank(2, 0, 0x1234), 0); // TID word 0 is read-only
    EXPECT_EQ(Occurrences(console.All(), " >> "), 10);
}

INSTANTIATE_TEST_SUITE_P(ComAndUsb, FeigConnected, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Com" : "Usb"; });

struct PieceCase {
    const char* label;
    bool onCom;
    int bank;
    int address;
    int count;
    std::vector<int> pieces; // words per request, in order
};

class FeigBankPieces : public FeigReader, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(FeigBankPieces, ReadSplitsIntoPiecesOfTheLinkAndStoresByWordAddress) {
    const PieceCase& c = GetParam();
    Connect(c.onCom);
    std::vector<int32_t> words(c.address + c.count + 1, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), c.bank, c.address, c.count), 0) << console.All();

    const std::vector<uint16_t> expected = FreshTagWords(c.bank, c.address, c.count);
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(words[c.address + i], expected[i]) << "word " << c.address + i;
    }
    for (int i = 0; i < c.address; ++i) {
        EXPECT_EQ(words[i], -1);
    }
    EXPECT_EQ(words.back(), -1);

    char title[48];
    std::snprintf(title, sizeof(title), "^Tag Read Bank %02X, Adr %03X\n", c.bank, c.address);
    std::string pattern = title;
    int address = c.address;
    for (int piece : c.pieces) {
        std::vector<int> reply{piece, 2};
        for (int i = 0; i < piece; ++i) {
            reply.insert(reply.end(), {0x00, expected[address - c.address + i] >> 8,
                                       expected[address - c.address + i] & 0xFF});
        }
        pattern += FrameLine(" >>", 0xB0, {0x23, 0x20, c.bank, address >> 8, address & 0xFF, piece});
        reply.insert(reply.begin(), 0x00);
        pattern += FrameLine(" <<", 0xB0, reply);
        address += piece;
    }
    EXPECT_TRUE(Matches(console.All(), pattern + "$")) << console.All();
}

INSTANTIATE_TEST_SUITE_P(Pieces, FeigBankPieces,
                         ::testing::Values(PieceCase{"ComSixteenWords", true, 2, 0, 16, {7, 7, 2}},
                                           PieceCase{"UsbSixteenWords", false, 2, 0, 16, {16}},
                                           PieceCase{"ComThreeFromWord8", true, 0, 8, 3, {3}},
                                           PieceCase{"ComHighAddress", true, 3, 300, 7, {7}},
                                           PieceCase{"UsbHundredWords", false, 3, 0, 100, {64, 36}}),
                         [](const auto& info) { return std::string(info.param.label); });

struct FailureCase {
    const char* name;
    const char* variable;
    const char* value;
    bool fewAttempts;
    int32_t result;
    int requests; // request lines logged
    int replies;  // reply lines logged
};

class FeigInventoryFailures : public FeigReader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FeigInventoryFailures, AttemptsUntilSuccessOrTheLimit) {
    const FailureCase& c = GetParam();
    Connect(true);
    env.Set(c.variable, c.value);
    char text[CReader::kTextSize] = "untouched";
    EXPECT_EQ(reader.Inventory(text, c.fewAttempts ? CReader::Attempts::Few : CReader::Attempts::Full),
              c.result);
    EXPECT_EQ(Occurrences(console.All(), " >> "), c.requests);
    EXPECT_EQ(Occurrences(console.All(), " << "), c.replies);
    if (c.result != 0) {
        EXPECT_STREQ(text, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FeigInventoryFailures,
    ::testing::Values(FailureCase{"NoTag", "FEIGSIM_TAG_PRESENT", "0", false, 0x01, 10, 10},
                      FailureCase{"NoTagContinuous", "FEIGSIM_TAG_PRESENT", "0", true, 0x01, 2, 2},
                      FailureCase{"SilentReader", "FEIGSIM_SILENT", "1", false, -1010, 10, 0},
                      FailureCase{"ThreeFailuresFirst", "FEIGSIM_ISO_FAIL_FIRST", "3", false, 0, 4, 4},
                      FailureCase{"FailuresPastTheLimit", "FEIGSIM_ISO_FAIL_FIRST", "10", false, 0x83, 10,
                                  10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeigReader, FailingSecondPieceKeepsTheFirstAndStops) {
    Connect(true);
    env.Set("FEIGSIM_ISO_FAIL_AFTER", "1");
    std::vector<int32_t> words(16, -1);
    EXPECT_EQ(reader.ReadBank(words.data(), 2, 0, 16), 0x83);
    const std::vector<uint16_t> expected = FreshTagWords(2, 0, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(words[i], expected[i]);
    }
    for (int i = 7; i < 16; ++i) {
        EXPECT_EQ(words[i], -1);
    }
    EXPECT_EQ(Occurrences(console.All(), " >> "), 11); // one piece, then ten attempts at the second
}

TEST_F(FeigReader, TriggerOnWaitWaitsBeforeTheProtocolLines) {
    Connect(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.TriggerOnWait(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_TRUE(Matches(console.All(), "^Tag Trigger On\n" + Exchange(0x6A, {0x01}) + "$"));
}

} // namespace
