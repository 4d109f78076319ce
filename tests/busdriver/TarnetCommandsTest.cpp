// The tag command exports against the simulated reader: request bytes, records, reply checks.
#include "TarnetTestSupport.h"

#include <cstring>
#include <functional>
#include <utility>

using namespace tarnet_test;
using sim::BusBytes;

namespace {

using TransponderBuffer = Guarded<sizeof(TransponderRecord)>;
using CountedBuffer = Guarded<TARNET_COUNTED_BYTES_SIZE>;

TransponderRecord* AsTransponder(TransponderBuffer& b) {
    return reinterpret_cast<TransponderRecord*>(b.Record());
}

struct RequestCase {
    const char* name;
    std::function<int32_t()> call;
    Bytes body;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestBytes : public TarnetOnPty, public ::testing::WithParamInterface<RequestCase> {};

} // namespace

TEST_P(RequestBytes, ReaderTakesExactlyThisBody) {
    const auto& c = GetParam();
    EXPECT_GE(c.call(), 0);
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_EQ(Bodies()[0], c.body);
    // Every request travels as a stuffed frame with two preamble bytes.
    EXPECT_EQ(sim.Requests()[0].wire, tarnet::EncodeFrame(c.body));
}

VersionRecord g_version;
uint8_t g_counted[TARNET_COUNTED_BYTES_SIZE];
TransponderRecord g_transponder;
const uint8_t kFunctionRead[] = {0x10, 0x00, 0x00, 0x02, 0x04};
const uint8_t kWordData[] = {0x12, 0x34};

INSTANTIATE_TEST_SUITE_P(
    Tarnet, RequestBytes,
    ::testing::Values(
        RequestCase{"Reset", [] { return QRD_Reset(1); }, {0x01, 0x11, 0x01}},
        RequestCase{
            "VersionSelector0", [] { return QRD_getVersion(1, 0, &g_version); }, {0x01, 0x11, 0x02, 0x00}},
        RequestCase{
            "VersionSelector1", [] { return QRD_getVersion(1, 1, &g_version); }, {0x01, 0x11, 0x02, 0x02}},
        RequestCase{
            "VersionSelector2", [] { return QRD_getVersion(1, 2, &g_version); }, {0x01, 0x11, 0x02, 0x01}},
        RequestCase{
            "VersionSelector3", [] { return QRD_getVersion(1, 3, &g_version); }, {0x01, 0x11, 0x02, 0x03}},
        RequestCase{"VersionSelector4", [] { return QRD_getVersion(1, 4, &g_version); }, {0x01, 0x11, 0x02}},
        RequestCase{"CarrierOn", [] { return QRD_OnOff_UHF_carrier(1, 0); }, {0x01, 0x11, 0x81, 0xFF}},
        RequestCase{"CarrierOff", [] { return QRD_OnOff_UHF_carrier(1, 1); }, {0x01, 0x11, 0x81, 0x00}},
        RequestCase{"CarrierMode2", [] { return QRD_OnOff_UHF_carrier(1, 2); }, {0x01, 0x11, 0x81, 0x01}},
        RequestCase{"TriggerOff", [] { return QRD_Trigger(0, -1, g_counted); }, {0x00, 0x11, 0x85, 0x00}},
        RequestCase{"TriggerOn", [] { return QRD_Trigger(1, 0, g_counted); }, {0x01, 0x11, 0x85, 0xFF}},
        RequestCase{
            "TriggerTime5", [] { return QRD_Trigger(1, 5, g_counted); }, {0x01, 0x11, 0x85, 0x05, 0x00}},
        RequestCase{"TriggerTime30000",
                    [] { return QRD_Trigger(1, 30000, g_counted); },
                    {0x01, 0x11, 0x85, 0x30, 0x75}},
        RequestCase{"Inventory", [] { return QRD_Inventar(1, 1, &g_transponder); }, {0x01, 0x11, 0x82, 0x01}},
        RequestCase{"ReadTid",
                    [] { return QRD_readBlock(1, 2, 5, 0x80, kZeroId.data(), 12, &g_transponder); },
                    Concat({{0x01, 0x11, 0x83, 0x02, 0x10, 0x80}, kZeroId})},
        RequestCase{"ReadBlockType31",
                    [] { return QRD_readBlock(0x101, 1, 31, 0xC0, nullptr, 0, nullptr); },
                    {0x01, 0x11, 0x83, 0x01, 0x00, 0xC0}},
        RequestCase{"WriteWord",
                    [] { return QRD_writeBlock(1, 1, 5, 0xC5, 2, kZeroId.data(), 12, kWordData); },
                    Concat({{0x01, 0x11, 0x84, 0x01, 0x10, 0xC5, 0x02}, kZeroId, {0x12, 0x34}})},
        RequestCase{"TagFunctionRead",
                    [] { return QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, kFunctionRead, g_counted); },
                    Concat({{0x01, 0x11, 0x88, 0x10, 0x0C}, kZeroId, {0x10, 0x00, 0x00, 0x02, 0x04}})}),
    [](const auto& info) { return std::string(info.param.name); });

using TarnetCommands = TarnetOnPty;

TEST_F(TarnetCommands, WorkedRequestFramesOnTheWire) {
    EXPECT_EQ(QRD_Reset(1), 0);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), 0);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), 0);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 1), 0);
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].wire, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x01, 0xB8, 0x3B, 0xFE}));
    EXPECT_EQ(requests[1].wire, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x02, 0x00, 0x90, 0x13, 0xFE}));
    EXPECT_EQ(requests[2].wire, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x81, 0xFF, 0x4C, 0xBA, 0xFE}));
    EXPECT_EQ(requests[3].wire, Bytes({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x81, 0x00, 0x34, 0xB5, 0xFE}));
    EXPECT_FALSE(sim.CarrierOn());
}

struct ArgumentCase {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentErrors : public TarnetOnPty, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentErrors, FailBeforeAnythingIsSent) {
    const auto& c = GetParam();
    EXPECT_EQ(c.call(), c.result);
    // The next request is the first the reader sees (a reset succeeds without an answer, so wait for it).
    EXPECT_EQ(QRD_Reset(1), 0);
    ASSERT_TRUE(sim.WaitForRequests(1, std::chrono::seconds(2)));
    EXPECT_EQ(Bodies(), std::vector<Bytes>({{0x01, 0x11, 0x01}}));
}

const Bytes kHugeData(300, 0x20);

INSTANTIATE_TEST_SUITE_P(
    Tarnet, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"VersionSelector5", [] { return QRD_getVersion(1, 5, &g_version); }, QRD_E_ARGUMENT},
        ArgumentCase{"VersionSelectorNegative", [] { return QRD_getVersion(1, -1, &g_version); },
                     QRD_E_ARGUMENT},
        ArgumentCase{"CarrierMode3", [] { return QRD_OnOff_UHF_carrier(1, 3); }, QRD_E_TAG_ARGUMENT},
        ArgumentCase{"CarrierModeNegative", [] { return QRD_OnOff_UHF_carrier(1, -1); }, QRD_E_TAG_ARGUMENT},
        ArgumentCase{"Trigger30001", [] { return QRD_Trigger(1, 30001, g_counted); }, QRD_E_TAG_ARGUMENT},
        ArgumentCase{"TriggerMinus2", [] { return QRD_Trigger(1, -2, g_counted); }, QRD_E_TAG_ARGUMENT},
        ArgumentCase{"InventoryMode2", [] { return QRD_Inventar(1, 2, &g_transponder); }, QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadType39",
                     [] { return QRD_readBlock(1, 2, 39, 0x80, kZeroId.data(), 12, &g_transponder); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadTypeNegative",
                     [] { return QRD_readBlock(1, 2, -1, 0x80, kZeroId.data(), 12, &g_transponder); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadNegativeIdLength",
                     [] { return QRD_readBlock(1, 2, 5, 0x80, kZeroId.data(), -1, &g_transponder); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadMissingId",
                     [] { return QRD_readBlock(1, 2, 5, 0x80, nullptr, 12, &g_transponder); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"WriteType39",
                     [] { return QRD_writeBlock(1, 1, 39, 0x80, 2, kZeroId.data(), 12, kWordData); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"WriteMissingData",
                     [] { return QRD_writeBlock(1, 1, 5, 0x80, 2, kZeroId.data(), 12, nullptr); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"WriteOverOneFrame",
                     [] { return QRD_writeBlock(1, 150, 5, 0x80, 2, kZeroId.data(), 12, kHugeData.data()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"FunctionType39",
                     [] { return QRD_TagFunction(1, 39, 12, kZeroId.data(), 5, kFunctionRead, g_counted); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"FunctionOverOneFrame",
                     [] {
                         return QRD_TagFunction(1, 5, 12, kZeroId.data(),
                                                static_cast<int32_t>(kHugeData.size()), kHugeData.data(),
                                                g_counted);
                     },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"FunctionNegativeLength",
                     [] { return QRD_TagFunction(1, 5, 12, kZeroId.data(), -5, kFunctionRead, g_counted); },
                     QRD_E_TAG_ARGUMENT},
        // 250 reserved bytes double when stuffed: the frame would not fit.
        ArgumentCase{"StuffedOverOneFrame",
                     [] {
                         static const Bytes reserved(130, 0xFE);
                         return QRD_TagFunction(1, 5, 0, nullptr, 130, reserved.data(), g_counted);
                     },
                     QRD_E_TAG_ARGUMENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnetCommands, VersionRecordFromTheReply) {
    VersionRecord record{};
    ASSERT_EQ(QRD_getVersion(1, 0, &record), 0);
    EXPECT_EQ(Bytes(record.head, record.head + 4), Bytes({0x01, 0x13, 0x00, 0x00}));
    EXPECT_EQ(record.deviceType, 3); // 'r' and a space
    EXPECT_EQ(Bytes(record.tail, record.tail + 4), Bytes({0x03, 0x61, 0x00, 0x00}));
}

TEST_F(TarnetCommands, ReadBlockFillsTheWholeRecordAtItsOffsets) {
    TransponderBuffer buffer;
    ASSERT_EQ(QRD_readBlock(1, 8, 5, 0x40, kZeroId.data(), 12, AsTransponder(buffer)), 0);
    EXPECT_TRUE(buffer.GuardsIntact());
    EXPECT_EQ(buffer.At(3), TransponderBuffer::kFill); // spare byte is not written
    EXPECT_EQ(buffer.Int(4), 5);                       // type code 0x10
    EXPECT_EQ(buffer.Int(8), 0);
    const auto pcEpc = tag.PcAndEpc();
    ASSERT_EQ(buffer.At(13), pcEpc.size() * 2);
    EXPECT_EQ(buffer.At(14), pcEpc[0] >> 8);
    EXPECT_EQ(buffer.At(134), 8);
    EXPECT_EQ(buffer.Int(136), 5);
    EXPECT_EQ(buffer.Int(140), 0);
    EXPECT_EQ(buffer.At(145), 2);
    for (int word = 0; word < 8; ++word) {
        const uint16_t expected = tag.Word(sim::BankEpc, word);
        EXPECT_EQ(buffer.At(146 + 2 * word), expected >> 8) << word;
        EXPECT_EQ(buffer.At(147 + 2 * word), expected & 0xFF) << word;
    }
    EXPECT_TRUE(buffer.Untouched(162, sizeof(TransponderRecord)));
}

TEST_F(TarnetCommands, InventoryFillsOnlyTheIdentity) {
    TransponderBuffer buffer;
    ASSERT_EQ(QRD_Inventar(1, 0, AsTransponder(buffer)), 0);
    EXPECT_EQ(buffer.Int(4), 5);
    EXPECT_EQ(buffer.At(13), tag.PcAndEpc().size() * 2);
    EXPECT_TRUE(buffer.Untouched(14 + buffer.At(13), sizeof(TransponderRecord)));
    EXPECT_TRUE(buffer.GuardsIntact());
}

TEST_F(TarnetCommands, WriteBlockThenTagFunctionReadsTheWordBack) {
    const uint8_t value[] = {0xBE, 0xEF};
    // USER bank word 5 is block 3 * 64 + 5.
    ASSERT_EQ(QRD_writeBlock(1, 1, 5, 0xC5, 2, kZeroId.data(), 12, value), 0);
    EXPECT_EQ(tag.Word(sim::BankUser, 5), 0xBEEF);
    // Read 4 bytes of bank 3 from byte address 10: the answer holds a header byte, the count, then the bytes.
    const uint8_t read[] = {0x10, 0x0A, 0x00, 0x03, 0x04};
    CountedBuffer counted;
    ASSERT_EQ(QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, read, counted.Record()), 0);
    EXPECT_EQ(counted.At(0), 6);
    EXPECT_EQ(counted.At(2), 4);
    EXPECT_EQ(counted.At(3), 0xBE);
    EXPECT_EQ(counted.At(4), 0xEF);
    EXPECT_TRUE(counted.Untouched(7, TARNET_COUNTED_BYTES_SIZE));
    EXPECT_TRUE(counted.GuardsIntact());
}

// Replies that a script gives for every request: [command, status, data...].
struct ReplyCase {
    const char* name;
    BusBytes answer;
    std::function<int32_t(TransponderBuffer&, CountedBuffer&)> call;
    int32_t result;
    bool recordsUntouched;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyHandling : public TarnetOnPty, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyHandling, ResultAndRecords) {
    const auto& c = GetParam();
    sim.SetScript([&](const sim::BusRequest&) { return std::optional<BusBytes>(c.answer); });
    TransponderBuffer transponder;
    CountedBuffer counted;
    EXPECT_EQ(c.call(transponder, counted), c.result);
    if (c.recordsUntouched) {
        EXPECT_TRUE(transponder.Untouched(0, sizeof(TransponderRecord)));
        EXPECT_TRUE(counted.Untouched(0, TARNET_COUNTED_BYTES_SIZE));
    }
    EXPECT_TRUE(transponder.GuardsIntact());
    EXPECT_TRUE(counted.GuardsIntact());
}

// Transponder data: header, type code, format, header byte, ID length, ID, then the block part.
BusBytes TransponderAnswer(uint8_t command, uint8_t typeCode, uint8_t idLength, BusBytes blocks) {
    BusBytes a = {command, 0x00, 0x01, 0x02, 0x03, typeCode, 0x00, 0x07, idLength};
    a.insert(a.end(), idLength, 0xE2);
    a.insert(a.end(), blocks.begin(), blocks.end());
    return a;
}

int32_t ReadTwo(TransponderBuffer& t, CountedBuffer&) {
    return QRD_readBlock(1, 2, 5, 0x80, kZeroId.data(), 12, AsTransponder(t));
}
int32_t Inventory(TransponderBuffer& t, CountedBuffer&) {
    return QRD_Inventar(1, 0, AsTransponder(t));
}
int32_t FunctionRead(TransponderBuffer&, CountedBuffer& c) {
    return QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, kFunctionRead, c.Record());
}
// A function that is no read: its answer is taken as it comes.
int32_t FunctionOther(TransponderBuffer&, CountedBuffer& c) {
    static const uint8_t function[] = {0x20, 0x00, 0x00, 0x03, 0x02};
    return QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, function, c.Record());
}
int32_t TriggerOn(TransponderBuffer&, CountedBuffer& c) {
    return QRD_Trigger(1, 0, c.Record());
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, ReplyHandling,
    ::testing::Values(
        ReplyCase{"InventoryNoTransponder", {0x82, 0x00}, Inventory, 0, true},
        ReplyCase{"InventoryForeignCommand", TransponderAnswer(0x83, 0x10, 4, {}), Inventory, QRD_E_TAG, true},
        ReplyCase{"InventoryErrorStatus", {0x41, 0x80}, Inventory, -3128, true},
        ReplyCase{"InventoryUnknownType", TransponderAnswer(0x41, 0x11, 4, {}), Inventory, QRD_E_TAG_ARGUMENT,
                  true},
        ReplyCase{"ReadUnknownBlockType", TransponderAnswer(0x41, 0x10, 4, {2, 0x11, 0x00, 0x00, 2, 1, 2, 3, 4}),
                  ReadTwo, QRD_E_TAG_ARGUMENT, true},
        ReplyCase{"ReadUnknownFormat", TransponderAnswer(0x41, 0x10, 4, {2, 0x10, 0x03, 0x00, 2, 1, 2, 3, 4}),
                  ReadTwo, QRD_E_TAG_ARGUMENT, true},
        ReplyCase{"ReadOwnCommand", TransponderAnswer(0x83, 0x10, 4, {2, 0x10, 0x80, 0x00, 2, 1, 2, 3, 4}),
                  ReadTwo, 0, false},
        // A reply of another command, or to a read of other blocks, is no block data.
        ReplyCase{"ReadOtherCommand", TransponderAnswer(0x88, 0x10, 4, {2, 0x10, 0x00, 0x00, 2, 1, 2, 3, 4}),
                  ReadTwo, QRD_E_TAG, true},
        ReplyCase{"ReadOtherBlockCount", TransponderAnswer(0x41, 0x10, 4, {1, 0x10, 0x00, 0x00, 4, 1, 2, 3, 4}),
                  ReadTwo, QRD_E_TAG, true},
        // The block count and size say how long the block data are; what follows them is not the record's.
        ReplyCase{"ReadBytesAfterTheBlocks",
                  TransponderAnswer(0x41, 0x10, 4, {2, 0x10, 0x00, 0x00, 2, 1, 2, 3, 4, 5, 6}), ReadTwo, 0, false},
        ReplyCase{"ReadIdOver120", TransponderAnswer(0x41, 0x10, 121, {1, 0x10, 0x00, 0x00, 2, 1, 2}), ReadTwo,
                  QRD_E_TAG, true},
        ReplyCase{"ReadBlockDataOverRecord",
                  TransponderAnswer(0x41, 0x10, 0, [] {
                      BusBytes b = {62, 0x10, 0x00, 0x00, 2};
                      b.insert(b.end(), 124, 0x33);
                      return b;
                  }()),
                  ReadTwo, QRD_E_TAG, true},
        ReplyCase{"ReadShorterThanAnnounced", TransponderAnswer(0x41, 0x10, 4, {8, 0x10, 0x00, 0x00, 2, 1, 2}),
                  ReadTwo, QRD_E_TAG, true},
        ReplyCase{"ReadWithoutBlockPart", TransponderAnswer(0x41, 0x10, 4, {}), ReadTwo, QRD_E_TAG, true},
        ReplyCase{"FunctionErrorStatus", {0x88, 0x25}, FunctionRead, -3037, true},
        ReplyCase{"FunctionWrongCommand", {0x41, 0x00, 0x01}, FunctionRead, QRD_E_TAG, true},
        ReplyCase{"FunctionNoData", {0x88, 0x00}, FunctionOther, 0, true},
        ReplyCase{"FunctionAnswerOverBuffer",
                  [] {
                      BusBytes b = {0x88, 0x00};
                      b.insert(b.end(), 124, 0x44);
                      return b;
                  }(),
                  FunctionOther, QRD_E_TAG, true},
        // A read of 4 bytes takes only an answer that counts and holds those 4 bytes; bytes after them go to
        // the caller with the rest of the reply.
        ReplyCase{"FunctionReadAnswer", {0x88, 0x00, 0x00, 0x04, 1, 2, 3, 4}, FunctionRead, 0, false},
        ReplyCase{"FunctionReadBytesAfterTheAnswer", {0x88, 0x00, 0x00, 0x04, 1, 2, 3, 4, 5}, FunctionRead, 0,
                  false},
        ReplyCase{"FunctionReadOtherCount", {0x88, 0x00, 0x00, 0x02, 1, 2}, FunctionRead, QRD_E_TAG, true},
        ReplyCase{"FunctionReadCountByteDisagrees", {0x88, 0x00, 0x00, 0x02, 1, 2, 3, 4}, FunctionRead, QRD_E_TAG,
                  true},
        ReplyCase{"FunctionReadNoData", {0x88, 0x00}, FunctionRead, QRD_E_TAG, true},
        ReplyCase{"TriggerStatusMessage", {0x0D, 0x05, 0xAA, 0xBB}, TriggerOn, 0, false},
        ReplyCase{"TriggerTransponderError", {0x41, 0x30}, TriggerOn, -3048, true},
        ReplyCase{"TriggerOtherCommand", {0x86, 0x00}, TriggerOn, QRD_E_TAG, true},
        ReplyCase{"CarrierWrongCommand", {0x82, 0x00},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_OnOff_UHF_carrier(1, 0); }, QRD_E_TAG, true},
        ReplyCase{"CarrierErrorStatus", {0x81, 0xFF},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_OnOff_UHF_carrier(1, 0); }, -3255, true},
        ReplyCase{"WriteWrongCommand", {0x41, 0x00},
                  [](TransponderBuffer&, CountedBuffer&) {
                      return QRD_writeBlock(1, 1, 5, 0x8E, 2, kZeroId.data(), 12, kWordData);
                  },
                  QRD_E_TAG, true},
        ReplyCase{"WriteSuccessStatus1F", {0x84, 0x1F},
                  [](TransponderBuffer&, CountedBuffer&) {
                      return QRD_writeBlock(1, 1, 5, 0x8E, 2, kZeroId.data(), 12, kWordData);
                  },
                  0, true},
        ReplyCase{"VersionWrongCommand", {0x03, 0x00, 1, 2, 3, 4, 'r', ' ', 5, 6, 7, 8},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_getVersion(1, 0, &g_version); }, QRD_E_TAG,
                  true},
        ReplyCase{"VersionTooShort", {0x02, 0x00, 1, 2, 3},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_getVersion(1, 0, &g_version); }, QRD_E_TAG,
                  true},
        ReplyCase{"ResetStatusNotExamined", {0x01, 0xEE},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_Reset(1); }, 0, true},
        ReplyCase{"NoStatusByte", {0x81},
                  [](TransponderBuffer&, CountedBuffer&) { return QRD_OnOff_UHF_carrier(1, 0); }, QRD_E_NOREPLY,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnetCommands, TriggerStatusMessageFillsCountedBytesFromTheStatusOn) {
    sim.SetScript([](const sim::BusRequest&) { return std::optional<BusBytes>({0x0D, 0x05, 0xAA, 0xBB}); });
    CountedBuffer counted;
    ASSERT_EQ(QRD_Trigger(1, 0, counted.Record()), 0);
    EXPECT_EQ(counted.At(0), 3);
    EXPECT_EQ(counted.At(1), 0x05);
    EXPECT_EQ(counted.At(2), 0xAA);
    EXPECT_EQ(counted.At(3), 0xBB);
    EXPECT_TRUE(counted.Untouched(4, TARNET_COUNTED_BYTES_SIZE));
}

TEST_F(TarnetCommands, VersionDeviceTypeNeedsTheSpace) {
    sim.SetScript([](const sim::BusRequest&) {
        return std::optional<BusBytes>({0x02, 0x00, 1, 2, 3, 4, 'r', 'x', 5, 6, 7, 8});
    });
    VersionRecord record{};
    ASSERT_EQ(QRD_getVersion(1, 0, &record), 0);
    EXPECT_EQ(record.deviceType, -1);
}

// A refused reply may be owed to an earlier request: the link proves the line in step before the next one,
// and the statistics count it.
TEST_F(TarnetCommands, RefusedReplyIsCountedAndTheNextReadIsRight) {
    LinkStatistics before;
    std::memset(&before, 0xA5, sizeof before);
    ASSERT_EQ(QRD_getLinkStatistics(&before), 0);
    EXPECT_GE(before.resyncs, 0);
    EXPECT_GE(before.resyncFailures, 0);
    EXPECT_GE(before.droppedReplies, 0);
    EXPECT_GE(before.droppedMessages, 0);

    bool answered = false;
    sim.SetScript([&](const sim::BusRequest&) -> std::optional<BusBytes> {
        if (std::exchange(answered, true)) {
            return std::nullopt;
        }
        return BusBytes{0x88, 0x00, 0x00, 0x02, 0xDE, 0xAD}; // a tag function's answer
    });
    TransponderBuffer buffer;
    EXPECT_EQ(QRD_readBlock(1, 1, 5, 0xC5, kZeroId.data(), 12, AsTransponder(buffer)), QRD_E_TAG);
    EXPECT_TRUE(buffer.Untouched(0, sizeof(TransponderRecord)));
    ASSERT_EQ(QRD_readBlock(1, 1, 5, 0xC5, kZeroId.data(), 12, AsTransponder(buffer)), 0);
    const uint16_t word = tag.Word(sim::BankUser, 5);
    EXPECT_EQ(buffer.At(146), word >> 8);
    EXPECT_EQ(buffer.At(147), word & 0xFF);

    LinkStatistics after{};
    ASSERT_EQ(QRD_getLinkStatistics(&after), 0);
    EXPECT_EQ(after.resyncs, before.resyncs + 1);
    EXPECT_EQ(after.resyncFailures, before.resyncFailures);
}
