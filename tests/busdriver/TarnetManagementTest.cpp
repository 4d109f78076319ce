// Reader management, security, AFI and file commands against the simulated reader: request bytes, argument
// checks, reply checks and results, records, and the baud rate change on both sides of the line.
#include "TarnetTestSupport.h"

#include <functional>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using sim::BusBytes;
using sim::BusFault;

namespace {

using CountedBuffer = Guarded<TARNET_COUNTED_BYTES_SIZE>;
using SixBuffer = Guarded<6>;
using ConfigBuffer = Guarded<sizeof(ConfigRecord)>;
using VersionBuffer = Guarded<sizeof(VersionRecord)>;

// Everything an export of these families may write, each with guards.
struct Outputs {
    CountedBuffer counted;
    SixBuffer six;
    ConfigBuffer config;
    VersionBuffer version;
    int32_t security = 0x5A5A5A5A;

    ConfigRecord* Config() { return reinterpret_cast<ConfigRecord*>(config.Record()); }
    VersionRecord* Version() { return reinterpret_cast<VersionRecord*>(version.Record()); }
    bool GuardsIntact() const {
        return counted.GuardsIntact() && six.GuardsIntact() && config.GuardsIntact() &&
               version.GuardsIntact();
    }
};

const Bytes kKey6 = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const Bytes kBlock16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const Bytes kValue2 = {0xAA, 0xBB};

using Call = std::function<int32_t(Outputs&)>;

struct RequestCase {
    const char* name;
    Call call;
    Bytes body;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestBytes : public TarnetOnPty, public ::testing::WithParamInterface<RequestCase> {};

} // namespace

TEST_P(RequestBytes, ReaderTakesExactlyThisBody) {
    const auto& c = GetParam();
    // Its own command with sixteen data bytes (a file block) is a reply every export of these families takes.
    sim.SetScript([](const sim::BusRequest& r) {
        BusBytes answer = {r.Command(), 0x00};
        answer.insert(answer.end(), 16, 0x00);
        return std::optional<BusBytes>(answer);
    });
    Outputs out;
    EXPECT_GE(c.call(out), 0);
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_EQ(Bodies()[0], c.body);
    EXPECT_EQ(sim.Requests()[0].wire, tarnet::EncodeFrame(c.body));
    EXPECT_TRUE(out.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, RequestBytes,
    ::testing::Values(
        RequestCase{
            "GetActive", [](Outputs& o) { return QRD_getActive(1, o.Version()); }, {0x01, 0x11, 0x03}},
        RequestCase{"SetAddressAlwaysBroadcast",
                    [](Outputs&) { return QRD_setAddress(1000, 3, 7); },
                    {0x00, 0x11, 0x04, 0xE8, 0x03, 0x00, 0x00, 0x72, 0x20, 0x07}},
        RequestCase{"SetAddressType11LikeType12",
                    [](Outputs&) { return QRD_setAddress(-2, 11, 0x1FE); },
                    {0x00, 0x11, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x29, 0x20, 0xFE}},
        RequestCase{"SetAddressType23",
                    [](Outputs&) { return QRD_setAddress(0x01020304, 23, 1); },
                    {0x00, 0x11, 0x04, 0x04, 0x03, 0x02, 0x01, 0xB2, 0x20, 0x01}},
        RequestCase{"Mode1", [](Outputs&) { return QRD_Mode(1, 1); }, {0x01, 0x11, 0x0A, 0x01}},
        RequestCase{"Mode3", [](Outputs&) { return QRD_Mode(1, 3); }, {0x01, 0x11, 0x0A, 0x07}},
        RequestCase{"Mode5", [](Outputs&) { return QRD_Mode(1, 5); }, {0x01, 0x11, 0x0A, 0x09}},
        RequestCase{
            "LongMessages", [](Outputs&) { return QRD_MessageSwitch(1, 1); }, {0x01, 0x11, 0x0A, 0x04, 0x41}},
        RequestCase{"ShortMessages",
                    [](Outputs&) { return QRD_MessageSwitch(1, 2); },
                    {0x01, 0x11, 0x0A, 0x04, 0x40}},
        RequestCase{"ResetStatus", [](Outputs&) { return QRD_ResetStatus(1); }, {0x01, 0x11, 0x0E}},
        RequestCase{"OutputsOnWithCrossedThird",
                    [](Outputs&) { return QRD_setOutputs(1, 0, 1, 0, 1, 0, 0, 0, 0, 0); },
                    {0x01, 0x11, 0x0F, 0xFF, 0x09}},
        RequestCase{"OutputsOffWithCrossedFourth",
                    [](Outputs&) { return QRD_setOutputs(1, -1, 0, 0, 0, 1, 0, 0, 0, 0); },
                    {0x01, 0x11, 0x0F, 0x00, 0x04}},
        // An output counts as set by its argument's low byte only.
        RequestCase{"OutputsLowBytes",
                    [](Outputs&) { return QRD_setOutputs(1, 254, 1, 2, 3, 4, 5, 6, 7, 0x100); },
                    {0x01, 0x11, 0x0F, 0xFE, 0x7F}},
        RequestCase{"Timer300",
                    [](Outputs&) { return QRD_setTimer(1, 2, 300); },
                    {0x01, 0x11, 0x13, 0x02, 0x2C, 0x01}},
        RequestCase{
            "TimerOn", [](Outputs&) { return QRD_setTimer(1, 2, 0); }, {0x01, 0x11, 0x13, 0x02, 0xFF, 0xFF}},
        RequestCase{"TimerOff",
                    [](Outputs&) { return QRD_setTimer(1, 2, -1); },
                    {0x01, 0x11, 0x13, 0x02, 0x00, 0x00}},
        RequestCase{"Timer60000",
                    [](Outputs&) { return QRD_setTimer(1, 4, 60000); },
                    {0x01, 0x11, 0x13, 0x04, 0x60, 0xEA}},
        RequestCase{"Timestamp",
                    [](Outputs& o) { return QRD_HiresTimestamp(1, o.counted.Record()); },
                    {0x01, 0x11, 0x34}},
        RequestCase{
            "Status", [](Outputs& o) { return QRD_getStatus(1, o.counted.Record()); }, {0x01, 0x11, 0x0D}},
        RequestCase{"Diagnose",
                    [](Outputs& o) { return QRD_RF_Diagnose(1, o.counted.Record()); },
                    {0x01, 0x11, 0x11}},
        RequestCase{
            "Timing", [](Outputs& o) { return QRD_GetTiming(1, o.six.Record()); }, {0x01, 0x11, 0x06}},
        RequestCase{
            "Configuration",
            [](Outputs& o) { return QRD_configuration(1, 0x101, 0x21, 2, kValue2.data(), o.Config()); },
            {0x01, 0x11, 0x09, 0x01, 0x21, 0xAA, 0xBB}},
        RequestCase{"SecurityMode0",
                    [](Outputs& o) { return QRD_setSecurity(1, 0, 5, 0x33, kValue2.data(), 2, &o.security); },
                    {0x01, 0x11, 0x86, 0x01, 0x10, 0x33, 0xAA, 0xBB}},
        RequestCase{"SecurityMode1Type31",
                    [](Outputs& o) { return QRD_setSecurity(1, 1, 31, 0x133, nullptr, 0, &o.security); },
                    {0x01, 0x11, 0x86, 0x02, 0x00, 0x33}},
        RequestCase{"Afi", [](Outputs&) { return QRD_WriteAFI(1, 5, kZeroId.data(), 12, 0x07); },
                    Concat({{0x01, 0x11, 0x87, 0x10}, kZeroId, {0x07}})},
        RequestCase{"OpenFile",
                    [](Outputs&) { return QRD_openFileOperation(1, 2, kValue2.data()); },
                    {0x01, 0x11, 0x10, 0x02, 0x00, 0xAA, 0xBB}},
        RequestCase{"ReadFileKey3Kind1",
                    [](Outputs& o) { return QRD_readFileOperation(1, 5, 1, 3, o.counted.Record()); },
                    {0x01, 0x11, 0x10, 0x04, 0x05, 0x8D}},
        RequestCase{"ReadFileNoKey",
                    [](Outputs& o) { return QRD_readFileOperation(1, 5, 0, -1, o.counted.Record()); },
                    {0x01, 0x11, 0x10, 0x04, 0x05, 0x00}},
        RequestCase{"ReadFileKey15Kind0",
                    [](Outputs& o) { return QRD_readFileOperation(1, 0x0F, 0, 15, o.counted.Record()); },
                    {0x01, 0x11, 0x10, 0x04, 0x0F, 0xBC}},
        RequestCase{"WriteFile",
                    [](Outputs&) { return QRD_writeFileOperation(1, 2, 0, 0, 16, kBlock16.data()); },
                    Concat({{0x01, 0x11, 0x10, 0x05, 0x02, 0x80}, kBlock16})},
        RequestCase{
            "CloseFile", [](Outputs&) { return QRD_closeFileOperation(1); }, {0x01, 0x11, 0x10, 0x03, 0x00}},
        RequestCase{"MifareKeys", [](Outputs&) { return QRD_changeMifareKeys(1, 1, 0, 2, 6, kKey6.data()); },
                    Concat({{0x01, 0x11, 0x09, 0x81, 0x20, 0x02}, kKey6})},
        // The key number's low byte counts.
        RequestCase{"MifareKeysLowByte",
                    [](Outputs&) { return QRD_changeMifareKeys(1, 0, 1, 0x10F, 6, kKey6.data()); },
                    Concat({{0x01, 0x11, 0x09, 0x80, 0x10, 0x0F}, kKey6})},
        RequestCase{"Poll", [](Outputs&) { return QRD_Polling(1, nullptr); }, {0x01, 0x11, 0x0B}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ArgumentCase {
    const char* name;
    Call call;
    int32_t result;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentErrors : public TarnetOnPty, public ::testing::WithParamInterface<ArgumentCase> {};

const Bytes kHuge(300, 0x20);

} // namespace

TEST_P(ArgumentErrors, FailBeforeAnythingIsSent) {
    const auto& c = GetParam();
    Outputs out;
    EXPECT_EQ(c.call(out), c.result);
    EXPECT_EQ(out.security, 0x5A5A5A5A);
    EXPECT_TRUE(out.counted.Untouched(0, TARNET_COUNTED_BYTES_SIZE));
    EXPECT_TRUE(out.config.Untouched(0, sizeof(ConfigRecord)));
    // The next request is the first the reader sees (a reset succeeds without an answer, so wait for it).
    EXPECT_EQ(QRD_Reset(1), 0);
    ASSERT_TRUE(sim.WaitForRequests(1, std::chrono::seconds(2)));
    EXPECT_EQ(Bodies(), std::vector<Bytes>({{0x01, 0x11, 0x01}}));
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"AddressDeviceType24", [](Outputs&) { return QRD_setAddress(1000, 24, 7); },
                     QRD_E_ARGUMENT},
        ArgumentCase{"AddressDeviceTypeNegative", [](Outputs&) { return QRD_setAddress(1000, -1, 7); },
                     QRD_E_ARGUMENT},
        ArgumentCase{"Mode0", [](Outputs&) { return QRD_Mode(1, 0); }, QRD_E_ARGUMENT},
        ArgumentCase{"Mode6", [](Outputs&) { return QRD_Mode(1, 6); }, QRD_E_ARGUMENT},
        ArgumentCase{"BaudIndex5", [](Outputs&) { return QRD_BaudRateChange(1, 5); }, QRD_E_ARGUMENT},
        ArgumentCase{"BaudIndexNegative", [](Outputs&) { return QRD_BaudRateChange(1, -1); }, QRD_E_ARGUMENT},
        ArgumentCase{"MessageForm0", [](Outputs&) { return QRD_MessageSwitch(1, 0); }, QRD_E_ARGUMENT},
        ArgumentCase{"MessageForm3", [](Outputs&) { return QRD_MessageSwitch(1, 3); }, QRD_E_ARGUMENT},
        ArgumentCase{"OutputsDuration255",
                     [](Outputs&) { return QRD_setOutputs(1, 255, 1, 0, 0, 0, 0, 0, 0, 0); }, QRD_E_ARGUMENT},
        ArgumentCase{"OutputsDurationMinus2",
                     [](Outputs&) { return QRD_setOutputs(1, -2, 1, 0, 0, 0, 0, 0, 0, 0); }, QRD_E_ARGUMENT},
        ArgumentCase{"Timer5", [](Outputs&) { return QRD_setTimer(1, 5, 300); }, QRD_E_ARGUMENT},
        ArgumentCase{"TimerNegative", [](Outputs&) { return QRD_setTimer(1, -1, 300); }, QRD_E_ARGUMENT},
        ArgumentCase{"TimeMinus5", [](Outputs&) { return QRD_setTimer(1, 2, -5); }, QRD_E_ARGUMENT},
        ArgumentCase{"Time60001", [](Outputs&) { return QRD_setTimer(1, 2, 60001); }, QRD_E_ARGUMENT},
        ArgumentCase{"ConfigurationNegativeLength",
                     [](Outputs& o) { return QRD_configuration(1, 1, 0x21, -1, kValue2.data(), o.Config()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ConfigurationOverOneFrame",
                     [](Outputs& o) { return QRD_configuration(1, 1, 0x21, 300, kHuge.data(), o.Config()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"SecurityMode2",
                     [](Outputs& o) { return QRD_setSecurity(1, 2, 5, 0, nullptr, 0, &o.security); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"SecurityType39",
                     [](Outputs& o) { return QRD_setSecurity(1, 0, 39, 0, nullptr, 0, &o.security); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"SecurityMissingData",
                     [](Outputs& o) { return QRD_setSecurity(1, 0, 5, 0, nullptr, 4, &o.security); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"AfiType39", [](Outputs&) { return QRD_WriteAFI(1, 39, kZeroId.data(), 12, 7); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"AfiTypeNegative", [](Outputs&) { return QRD_WriteAFI(1, -1, kZeroId.data(), 12, 7); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"OpenFileNegativeLength", [](Outputs&) { return QRD_openFileOperation(1, -1, nullptr); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadFileKey16",
                     [](Outputs& o) { return QRD_readFileOperation(1, 0, 0, 16, o.counted.Record()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadFileKeyMinus2",
                     [](Outputs& o) { return QRD_readFileOperation(1, 0, 0, -2, o.counted.Record()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"ReadFileKind2",
                     [](Outputs& o) { return QRD_readFileOperation(1, 0, 2, 0, o.counted.Record()); },
                     QRD_E_TAG_ARGUMENT},
        // The write reports the same bad keys with the general family's code.
        ArgumentCase{"WriteFileKey16",
                     [](Outputs&) { return QRD_writeFileOperation(1, 0, 0, 16, 16, kBlock16.data()); },
                     QRD_E_ARGUMENT},
        ArgumentCase{"WriteFileKind2",
                     [](Outputs&) { return QRD_writeFileOperation(1, 0, 2, 0, 16, kBlock16.data()); },
                     QRD_E_ARGUMENT},
        ArgumentCase{"WriteFile15Bytes",
                     [](Outputs&) { return QRD_writeFileOperation(1, 0, 0, 0, 15, kBlock16.data()); },
                     QRD_E_TAG},
        ArgumentCase{"WriteFile17Bytes",
                     [](Outputs&) { return QRD_writeFileOperation(1, 0, 0, 0, 17, kHuge.data()); },
                     QRD_E_TAG},
        ArgumentCase{"WriteFileMissingData",
                     [](Outputs&) { return QRD_writeFileOperation(1, 0, 0, 0, 16, nullptr); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"Mifare5ByteKey",
                     [](Outputs&) { return QRD_changeMifareKeys(1, 0, 0, 2, 5, kKey6.data()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"MifareFirstSelector2",
                     [](Outputs&) { return QRD_changeMifareKeys(1, 2, 0, 2, 6, kKey6.data()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"MifareSecondSelectorNegative",
                     [](Outputs&) { return QRD_changeMifareKeys(1, 0, -1, 2, 6, kKey6.data()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"MifareKey16",
                     [](Outputs&) { return QRD_changeMifareKeys(1, 0, 0, 16, 6, kKey6.data()); },
                     QRD_E_TAG_ARGUMENT},
        ArgumentCase{"MifareMissingKey",
                     [](Outputs&) { return QRD_changeMifareKeys(1, 0, 0, 2, 6, nullptr); },
                     QRD_E_TAG_ARGUMENT}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A script answers every request with [command, status, data...]; `check` looks at what was written.
struct ReplyCase {
    const char* name;
    BusBytes answer;
    Call call;
    int32_t result;
    std::function<void(const Outputs&)> check;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyHandling : public TarnetOnPty, public ::testing::WithParamInterface<ReplyCase> {};

int32_t Timing(Outputs& o) {
    return QRD_GetTiming(1, o.six.Record());
}
int32_t Timestamp(Outputs& o) {
    return QRD_HiresTimestamp(1, o.counted.Record());
}
int32_t Diagnose(Outputs& o) {
    return QRD_RF_Diagnose(1, o.counted.Record());
}
int32_t Status(Outputs& o) {
    return QRD_getStatus(1, o.counted.Record());
}
int32_t Configuration(Outputs& o) {
    return QRD_configuration(1, 0, 0x21, 0, nullptr, o.Config());
}
int32_t Security(Outputs& o) {
    return QRD_setSecurity(1, 0, 5, 0, nullptr, 0, &o.security);
}
int32_t ReadFile(Outputs& o) {
    return QRD_readFileOperation(1, 1, 0, -1, o.counted.Record());
}
int32_t Active(Outputs& o) {
    return QRD_getActive(1, o.Version());
}

void NothingWritten(const Outputs& o) {
    EXPECT_TRUE(o.counted.Untouched(0, TARNET_COUNTED_BYTES_SIZE));
    EXPECT_TRUE(o.six.Untouched(0, 6));
    EXPECT_TRUE(o.config.Untouched(0, sizeof(ConfigRecord)));
    EXPECT_TRUE(o.version.Untouched(0, sizeof(VersionRecord)));
}
auto Counted(Bytes expected) {
    return [expected](const Outputs& o) {
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(o.counted.At(i), expected[i]) << i;
        }
        EXPECT_TRUE(o.counted.Untouched(expected.size(), TARNET_COUNTED_BYTES_SIZE));
    };
}
auto SecurityOut(int32_t expected) {
    return [expected](const Outputs& o) { EXPECT_EQ(o.security, expected); };
}

} // namespace

TEST_P(ReplyHandling, ResultAndRecords) {
    const auto& c = GetParam();
    sim.SetScript([&](const sim::BusRequest&) { return std::optional<BusBytes>(c.answer); });
    Outputs out;
    EXPECT_EQ(c.call(out), c.result);
    if (c.check) {
        c.check(out);
    }
    EXPECT_TRUE(out.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, ReplyHandling,
    ::testing::Values(
        // Three 16-bit values sent high byte first are stored low byte first; the result is the status.
        ReplyCase{"TimingSwapsEachPair",
                  {0x06, 0x05, 1, 2, 3, 4, 5, 6},
                  Timing,
                  5,
                  [](const Outputs& o) {
                      const Bytes stored = {o.six.At(0), o.six.At(1), o.six.At(2),
                                            o.six.At(3), o.six.At(4), o.six.At(5)};
                      EXPECT_EQ(stored, Bytes({2, 1, 4, 3, 6, 5}));
                  }},
        ReplyCase{"TimingWithoutData", {0x06, 0x00}, Timing, 0, NothingWritten},
        ReplyCase{"TimingCut", {0x06, 0x00, 1, 2, 3}, Timing, QRD_E_TAG, NothingWritten},
        ReplyCase{"TimingErrorStatus", {0x06, 0x30, 1, 2, 3, 4, 5, 6}, Timing, -3048, NothingWritten},
        ReplyCase{"TimingWrongCommand", {0x07, 0x00, 1, 2, 3, 4, 5, 6}, Timing, QRD_E_TAG, NothingWritten},
        ReplyCase{"TimestampGivesTheStatus",
                  {0x34, 0x07, 0x10, 0x20, 0x30, 0x40},
                  Timestamp,
                  7,
                  Counted({4, 0x10, 0x20, 0x30, 0x40})},
        ReplyCase{"TimestampErrorStatus", {0x34, 0x20, 0x10}, Timestamp, -3032, NothingWritten},
        ReplyCase{"TimestampWrongCommand", {0x35, 0x00, 0x10}, Timestamp, QRD_E_LINK, NothingWritten},
        ReplyCase{"TimestampOverTheBuffer", Concat({{0x34, 0x00}, Bytes(TARNET_COUNTED_BYTES_SIZE, 0x01)}),
                  Timestamp, QRD_E_MEMORY, NothingWritten},
        ReplyCase{
            "DiagnoseIgnoresTheStatus", {0x11, 0xEE, 0x01, 0x02}, Diagnose, 0, Counted({2, 0x01, 0x02})},
        ReplyCase{"DiagnoseWithoutData", {0x11, 0x00}, Diagnose, 0, Counted({0})},
        ReplyCase{"DiagnoseWrongCommand", {0x12, 0x00, 0x01}, Diagnose, QRD_E_TAG, NothingWritten},
        ReplyCase{"StatusData", {0x0D, 0x00, 0x0A, 0x0B}, Status, 0, Counted({2, 0x0A, 0x0B})},
        ReplyCase{"StatusErrorStatus", {0x0D, 0x81, 0x0A}, Status, -3129, NothingWritten},
        ReplyCase{"StatusWrongCommand", {0x0E, 0x00, 0x0A}, Status, QRD_E_TAG, NothingWritten},
        // The configuration returns the reader's status as it is.
        ReplyCase{"ConfigurationErrorStatusIsTheResult",
                  {0x09, 0x40, 0x21, 0x01},
                  Configuration,
                  64,
                  [](const Outputs& o) {
                      EXPECT_EQ(o.config.At(0), 0x09);
                      EXPECT_EQ(o.config.At(1), 0x40);
                      EXPECT_TRUE(o.config.Untouched(2, sizeof(ConfigRecord)));
                  }},
        ReplyCase{"ConfigurationValue",
                  {0x09, 0x02, 0x21, 0x10, 0x20},
                  Configuration,
                  2,
                  [](const Outputs& o) {
                      EXPECT_EQ(o.config.At(0), 0x09);
                      EXPECT_EQ(o.config.At(2), 0x21);
                      EXPECT_EQ(o.config.At(3), 0x10);
                      EXPECT_EQ(o.config.At(4), 0x20);
                      EXPECT_EQ(o.config.Int(124), 2);
                  }},
        ReplyCase{"ConfigurationStatusFF", {0x09, 0xFF}, Configuration, 255, nullptr},
        ReplyCase{
            "ConfigurationOtherCommand", {0x77, 0x02, 0x21, 0x10}, Configuration, QRD_E_TAG, NothingWritten},
        ReplyCase{"SecurityErrorStatusLeavesMinusOne", {0x86, 0x30, 0x01}, Security, -3048, SecurityOut(-1)},
        ReplyCase{"SecurityAnswer", {0x86, 0x00, 0xC3}, Security, 0, SecurityOut(0xC3)},
        ReplyCase{"SecurityWithoutAnswer", {0x86, 0x00}, Security, 0, SecurityOut(-1)},
        ReplyCase{"SecurityWrongCommand", {0x87, 0x00, 0x01}, Security, QRD_E_TAG, SecurityOut(-1)},
        ReplyCase{"ReadFileData", Concat({{0x10, 0x00}, kBlock16}), ReadFile, 0,
                  Counted(Concat({{16}, kBlock16}))},
        ReplyCase{"ReadFileErrorStatus", {0x10, 0x84, 0x01}, ReadFile, -3132, NothingWritten},
        // The reply's length says how many bytes came.
        ReplyCase{"ReadFileShortBlock", {0x10, 0x00, 1, 2, 3}, ReadFile, 0, Counted({3, 1, 2, 3})},
        ReplyCase{"ReadFileWithoutData", {0x10, 0x00}, ReadFile, 0, Counted({0})},
        ReplyCase{"ReadFileWrongCommand", {0x11, 0x00, 0x01}, ReadFile, QRD_E_TAG, NothingWritten},
        ReplyCase{"AfiWrongCommand",
                  {0x86, 0x00},
                  [](Outputs&) { return QRD_WriteAFI(1, 5, kZeroId.data(), 12, 7); },
                  QRD_E_TAG,
                  nullptr},
        ReplyCase{"CloseFileStatus1F",
                  {0x10, 0x1F},
                  [](Outputs&) { return QRD_closeFileOperation(1); },
                  0,
                  nullptr},
        ReplyCase{"MifareWrongCommand",
                  {0x10, 0x00},
                  [](Outputs&) { return QRD_changeMifareKeys(1, 0, 0, 1, 6, kKey6.data()); },
                  QRD_E_TAG,
                  nullptr},
        ReplyCase{"ActiveOtherCommand",
                  {0x02, 0x00, 1, 2, 3, 4, 'r', ' ', 5, 6, 7, 8},
                  Active,
                  QRD_E_LINK,
                  NothingWritten},
        ReplyCase{"ActiveVersionRecord",
                  {0x03, 0x00, 1, 2, 3, 4, 'r', ' ', 5, 6, 7, 8},
                  Active,
                  0,
                  [](const Outputs& o) {
                      EXPECT_EQ(o.version.At(0), 1);
                      EXPECT_EQ(o.version.Int(4), 3);
                      EXPECT_EQ(o.version.At(11), 8);
                  }},
        ReplyCase{"ActiveCut", {0x03, 0x00, 1, 2, 3}, Active, QRD_E_MEMORY, NothingWritten},
        ReplyCase{"ActiveErrorStatus", {0x03, 0x81}, Active, -3129, NothingWritten},
        ReplyCase{"SetAddressWrongCommand",
                  {0x05, 0x00},
                  [](Outputs&) { return QRD_setAddress(1000, 3, 7); },
                  QRD_E_MEMORY,
                  nullptr},
        ReplyCase{
            "ModeWrongCommand", {0x0B, 0x00}, [](Outputs&) { return QRD_Mode(1, 1); }, QRD_E_LINK, nullptr},
        ReplyCase{"ModeStatus1F", {0x0A, 0x1F}, [](Outputs&) { return QRD_Mode(1, 1); }, 0, nullptr},
        ReplyCase{"MessageSwitchErrorStatus",
                  {0x0A, 0x20},
                  [](Outputs&) { return QRD_MessageSwitch(1, 1); },
                  -3032,
                  nullptr},
        ReplyCase{"OutputsWrongCommand",
                  {0x0E, 0x00},
                  [](Outputs&) { return QRD_setOutputs(1, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
                  QRD_E_LINK,
                  nullptr},
        ReplyCase{"TimerWrongCommand",
                  {0x0F, 0x00},
                  [](Outputs&) { return QRD_setTimer(1, 0, 1); },
                  QRD_E_LINK,
                  nullptr},
        ReplyCase{"ResetStatusWrongCommand",
                  {0x0D, 0x00},
                  [](Outputs&) { return QRD_ResetStatus(1); },
                  QRD_E_LINK,
                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

using TarnetManagement = TarnetOnPty;

TEST_F(TarnetManagement, EveryCommandReportsTheClosedLinkFirst) {
    ::setenv("TAGMETER_COM_PORTS", "/nonexistent/tty", 1);
    ASSERT_EQ(QRD_Open(1, 115200), 0);
    Outputs out;
    MessageRecord message{};
    const std::vector<std::function<int32_t()>> calls = {
        [&] { return QRD_Polling(1, &message); },
        [&] { return QRD_getActive(1, out.Version()); },
        [] { return QRD_setAddress(1000, 99, 7); },
        [] { return QRD_Mode(1, 9); },
        [] { return QRD_BaudRateChange(1, 9); },
        [] { return QRD_MessageSwitch(1, 9); },
        [] { return QRD_ResetStatus(1); },
        [] { return QRD_setOutputs(1, 999, 0, 0, 0, 0, 0, 0, 0, 0); },
        [] { return QRD_setTimer(1, 9, 1); },
        [&] { return QRD_HiresTimestamp(1, out.counted.Record()); },
        [&] { return QRD_getStatus(1, out.counted.Record()); },
        [&] { return QRD_RF_Diagnose(1, out.counted.Record()); },
        [&] { return QRD_GetTiming(1, out.six.Record()); },
        [&] { return QRD_configuration(1, 0, 0, -1, nullptr, out.Config()); },
        [&] { return QRD_setSecurity(1, 9, 5, 0, nullptr, 0, &out.security); },
        [] { return QRD_WriteAFI(1, 99, nullptr, 0, 0); },
        [] { return QRD_openFileOperation(1, 0, nullptr); },
        [&] { return QRD_readFileOperation(1, 0, 9, 0, out.counted.Record()); },
        [] { return QRD_writeFileOperation(1, 0, 9, 0, 15, nullptr); },
        [] { return QRD_closeFileOperation(1); },
        [] { return QRD_changeMifareKeys(1, 9, 0, 0, 5, nullptr); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), QRD_E_CLOSED) << "call " << i;
    }
    EXPECT_EQ(out.security, 0x5A5A5A5A);
    EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(TarnetManagement, FileWrittenAndReadBackWhileOpen) {
    EXPECT_EQ(QRD_readFileOperation(1, 3, 0, -1, nullptr), -3130); // not open: the reader refuses
    ASSERT_EQ(QRD_openFileOperation(1, 0, nullptr), 0);
    ASSERT_EQ(QRD_writeFileOperation(1, 3, 1, 7, 16, kBlock16.data()), 0);
    CountedBuffer counted;
    ASSERT_EQ(QRD_readFileOperation(1, 3, 1, 7, counted.Record()), 0);
    EXPECT_EQ(counted.At(0), 16);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(counted.At(1 + i), kBlock16[i]) << i;
    }
    EXPECT_TRUE(counted.GuardsIntact());
    EXPECT_EQ(QRD_readFileOperation(1, 16, 1, 7, counted.Record()), -3129); // past the file's end
    EXPECT_EQ(QRD_closeFileOperation(1), 0);
    EXPECT_FALSE(sim.State().fileOpen);
}

TEST_F(TarnetManagement, ConfigurationStoredAndReadBack) {
    ConfigRecord record{};
    ASSERT_EQ(QRD_configuration(1, 1, 0x21, 2, kValue2.data(), &record), 0);
    record = {};
    ASSERT_EQ(QRD_configuration(1, 0, 0x21, 0, nullptr, &record), 0);
    EXPECT_EQ(record.command, 0x09);
    EXPECT_EQ(record.parameter, 0x21);
    EXPECT_EQ(record.valueLength, 2);
    EXPECT_EQ(Bytes(record.value, record.value + 2), kValue2);
    // An unknown parameter: the status comes back as the result, the value stays.
    EXPECT_EQ(QRD_configuration(1, 0, 0x22, 0, nullptr, &record), 0x82);
    EXPECT_EQ(record.status, 0x82);
    EXPECT_EQ(record.parameter, 0x21);
}

TEST_F(TarnetManagement, AddressAssignmentReachesOnlyTheNamedReader) {
    EXPECT_EQ(QRD_setAddress(999, 3, 9), QRD_E_NOREPLY); // no reader has that number
    ASSERT_EQ(QRD_setAddress(1000, 3, 9), 0);
    EXPECT_EQ(sim.State().address, 9);
    VersionRecord record{};
    EXPECT_EQ(QRD_getActive(9, &record), 0);
    EXPECT_EQ(record.deviceType, 3);
    EXPECT_EQ(QRD_getActive(1, &record), QRD_E_NOREPLY);
}

TEST_F(TarnetManagement, ReaderStateFollowsTheCommands) {
    ASSERT_EQ(QRD_Mode(1, 4), 0);
    ASSERT_EQ(QRD_MessageSwitch(1, 2), 0);
    ASSERT_EQ(QRD_setOutputs(1, 10, 1, 1, 0, 0, 0, 0, 0, 1), 0);
    ASSERT_EQ(QRD_WriteAFI(1, 5, kZeroId.data(), 12, 0x2A), 0);
    const auto state = sim.State();
    EXPECT_EQ(state.mode, 0x08);
    EXPECT_EQ(state.messageCommand, 0x40);
    EXPECT_EQ(state.outputs, 0x83);
    EXPECT_EQ(state.afi, 0x2A);
    CountedBuffer counted;
    ASSERT_EQ(QRD_getStatus(1, counted.Record()), 0);
    EXPECT_EQ(counted.At(0), 3);
    EXPECT_EQ(counted.At(2), 0x83);
    EXPECT_EQ(counted.At(3), 0x08);
    tag.SetPresent(false);
    EXPECT_EQ(QRD_WriteAFI(1, 5, kZeroId.data(), 12, 0x2B), -3128);
    int32_t answer = 0;
    EXPECT_EQ(QRD_setSecurity(1, 1, 5, 0, nullptr, 0, &answer), -3128);
    EXPECT_EQ(answer, -1);
}

namespace {

// Faults for the two sends of a baud rate change: a zero delay leaves a reply as it is.
struct BaudChangeCase {
    const char* name;
    std::vector<BusFault> faults;
    int32_t result;
    size_t requests; // mode requests; 0: as often as the exchange sends a request whose reply was garbled
};
void PrintTo(const BaudChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class BaudRateChange : public TarnetOnPty, public ::testing::WithParamInterface<BaudChangeCase> {};

// The requests of the mode command: after a missed or refused reply the link also sends requests of its own
// to prove the line in step.
std::vector<sim::BusRequest> ModeRequests(const sim::BusReaderSim& sim) {
    std::vector<sim::BusRequest> requests;
    for (const auto& r : sim.Requests()) {
        if (r.Command() == 0x0A) {
            requests.push_back(r);
        }
    }
    return requests;
}

} // namespace

TEST_P(BaudRateChange, TimeoutIsBackOnEveryWayOut) {
    const auto& c = GetParam();
    for (const auto& fault : c.faults) {
        sim.AddFault(fault);
    }
    ASSERT_EQ(QRD_ModeSet(19200), 1);
    EXPECT_EQ(QRD_BaudRateChange(1, 4), c.result);
    EXPECT_EQ(QRD_getTimeout(), kReplyTimeoutMs);
    const auto requests = ModeRequests(sim);
    if (c.requests != 0) {
        ASSERT_EQ(requests.size(), c.requests);
    }
    ASSERT_GE(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.body, Bytes({0x01, 0x11, 0x0A, 0x03, 0x0C}));
    }
    EXPECT_EQ(requests.front().lineBaud, 19200);
    EXPECT_EQ(requests.back().lineBaud, 115200);
    // The stored time-out is in force again: a reply 100 ms late still arrives within the per-byte wait. A
    // late reply of the change passes first.
    std::this_thread::sleep_for(200ms);
    sim.ClearFaults();
    sim.AddFault(BusFault::Late(100ms));
    EXPECT_EQ(QRD_ResetStatus(1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, BaudRateChange,
    ::testing::Values(
        BaudChangeCase{"BothAnswered", {}, 0, 2},
        // The reader may answer the first send at the new rate already.
        BaudChangeCase{"FirstSilent", {BusFault::Silent()}, 0, 2},
        BaudChangeCase{"FirstWithBadChecksums", {BusFault::WrongChecksum(3)}, 0, 0},
        BaudChangeCase{"SecondSilent", {BusFault::Late(0ms), BusFault::Silent()}, QRD_E_NOREPLY, 2},
        // 60 ms per byte during the change: a reply 100 ms late counts as none.
        BaudChangeCase{"SecondLate", {BusFault::Late(0ms), BusFault::Late(100ms)}, QRD_E_NOREPLY, 2},
        BaudChangeCase{
            "SecondFromAnotherReader", {BusFault::Late(0ms), BusFault::OtherSource(2)}, QRD_E_NOREPLY, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnetManagement, BaudRateChangeToEachRate) {
    const std::pair<int32_t, uint8_t> rates[] = {
        {9600, 0x01}, {19200, 0x02}, {38400, 0x04}, {57600, 0x06}, {115200, 0x0C}};
    for (int32_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        sim.ClearRequests();
        const int lineBefore = index == 0 ? 115200 : rates[index - 1].first;
        ASSERT_EQ(QRD_BaudRateChange(1, index), 0);
        const auto requests = sim.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].lineBaud, lineBefore);
        EXPECT_EQ(requests[1].lineBaud, rates[index].first);
        EXPECT_EQ(requests[1].body, Bytes({0x01, 0x11, 0x0A, 0x03, rates[index].second}));
        EXPECT_EQ(sim.State().baudCode, rates[index].second);
    }
}

TEST_F(TarnetManagement, BaudRateChangeReplyChecks) {
    auto answerModeWith = [this](BusBytes answer) {
        sim.SetScript([answer](const sim::BusRequest& r) {
            return r.Command() == 0x0A ? std::optional<BusBytes>(answer) : std::nullopt;
        });
    };
    answerModeWith({0x0B, 0x00});
    EXPECT_EQ(QRD_BaudRateChange(1, 0), QRD_E_LINK);
    answerModeWith({0x0A, 0x2F});
    EXPECT_EQ(QRD_BaudRateChange(1, 1), -3047);
    EXPECT_EQ(QRD_getTimeout(), kReplyTimeoutMs);
    EXPECT_EQ(ModeRequests(sim).size(), 4u);
}
