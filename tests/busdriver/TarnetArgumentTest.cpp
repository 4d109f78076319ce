// Every export called with arguments out of its range: negative, too large for its wire field or one frame,
// and null where it must read. Each gives its code and sends nothing, and reads no caller byte beyond what
// its lengths allow (the buffers are heap blocks of exactly the size given, so that AddressSanitizer sees any
// read past them). Exports whose arguments cannot be wrong show how they take extreme values.
#include "TarnetTestSupport.h"

#include <climits>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

using namespace tarnet_test;
using sim::BusBytes;

namespace {

// One row of the table: a call with fixed arguments, the value it must return and what the reader
// may see of it. The call is stored as a function and runs in the test body, after the fixture has
// opened the link; building the table calls no export.
struct BadCall {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    // Compared as text with the names in the header by the coverage test. Nothing ties it to the
    // function that call really invokes, so the two must be kept in step by hand.
    const char* exportName;
    // The lambdas capture nothing and reach the buffers below by name, so pointers and lengths are
    // evaluated when the row runs.
    std::function<int32_t()> call;
    // Not always a failure code: a row may show how an odd value is accepted, such as a reset to
    // address 0x101, which gives 0.
    int32_t result;
    Bytes sent; // the one body the reader takes; empty when nothing may reach it
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const BadCall& c, std::ostream* os) {
    *os << c.name;
}

// Heap blocks of exactly these sizes.
const Bytes kTwo(2, 0x12);
// Twelve bytes, matching the ID length of 12 that the tag rows pass when the ID is not the
// argument under test. A row for a bad count or block number therefore has a readable ID of the
// right size.
const Bytes kId(12, 0x00);
// Sixteen bytes, the length that the file write rows pass, so a row with a bad block or key number
// does not also have a bad length.
const Bytes kBlock16(16, 0x33);
// Six bytes, the key length that the rows for a negative key number and a null key announce.
const Bytes kKey6(6, 0xA0);
// At 300 bytes it exceeds both a one-byte length field, which ends at 255, and one frame. The rows
// that use it never announce more than it holds: the largest are 300 bytes and 150 blocks of 2
// bytes, which is 300 again.
const Bytes kLong(300, 0x20);
// There is a single router byte, so the row that announces two must be refused before a second one
// is read.
const uint8_t kRouter = 0x05;

// The size of kLong in the type the exports take. Taking it from the buffer keeps the announced
// length right if the buffer is resized.
int32_t Long() {
    return static_cast<int32_t>(kLong.size());
}

// GoogleTest builds a new fixture object for each row, and the test compares the whole list of
// requests, so a row must not depend on one that ran before it.
class BadArguments : public TarnetOnPty, public ::testing::WithParamInterface<BadCall> {
protected:
    // GoogleTest calls just this override, so the set-up of the base fixture has to be called from
    // here.
    void SetUp() override {
        TarnetOnPty::SetUp();
        // Any request gets its own code, success and ten data bytes: enough for every export taking a
        // plain reply.
        sim.SetScript([](const sim::BusRequest& r) {
            // The reply starts with the request's own command because the exports check it, and
            // 0x00 is the success status. A reset, command 0x01, is thus answered by 0x01, 0x00
            // and ten zero bytes, twelve in total. A success status matters for the rows that do
            // send something: they must return 0.
            BusBytes answer = {r.Command(), 0x00};
            answer.insert(answer.end(), 10, 0x00);
            return std::optional<BusBytes>(answer);
        });
    }
};

} // namespace

// Checks the returned value and then the complete list of bodies the reader took. A request that
// should not have been sent would stand in front of the reset and break the comparison.
TEST_P(BadArguments, GiveTheirCodeAndSendNothing) {
    const auto& c = GetParam();
    // This check is not fatal, so a wrong code still lets the link be restored and the sent bytes
    // be compared.
    EXPECT_EQ(c.call(), c.result);
    // Back to the fixture's link and settings; a reset then is the first request the reader sees when the
    // call sent nothing.
    QRD_RoutingOFF();
    // A row may have changed the source address: 0x123 leaves 0x23 behind. The expected reset body
    // has 0x11 as its second byte, so the address must be put back before the reset is sent.
    QRD_setSourceAddress(0x11);
    // The rows for opening a port or a network link fail, so the link is opened again here
    // whatever the row did. This export reports success as 1, while the reset below reports it as
    // 0.
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    // The row with a time-out of -1 expects the result 1, so the value is set again before the
    // reset.
    QRD_setTimeout(kReplyTimeoutMs);
    ASSERT_EQ(QRD_Reset(1), 0);
    std::vector<Bytes> expected;
    // A permitted body was sent by the row's own call and so comes first. The row
    // ResetAddressLowByte therefore expects 0x01, 0x11, 0x01 twice, once from its call and once
    // from the reset above.
    if (!c.sent.empty()) {
        expected.push_back(c.sent);
    }
    // The body of the reset: address 0x01, source address 0x11, command 0x01.
    expected.push_back({0x01, 0x11, 0x01});
    // A reset succeeds without an answer, so the call can return before the reader has recorded
    // the frame. The wait is for two requests when the row permits one and for one otherwise;
    // without it the comparison could run too early.
    ASSERT_TRUE(sim.WaitForRequests(expected.size(), std::chrono::seconds(2)));
    EXPECT_EQ(Bodies(), expected);
}

// These objects give the rows a real place for output, so that a null pointer is not what gets a
// call refused. The tests here do not look at their contents, so rows can share them.
VersionRecord g_version;
TransponderRecord g_transponder;
CountedBytes g_counted;
ConfigRecord g_config;
MessageRecord g_message;
uint8_t g_six[6];
// QRD_setSecurity puts its output in a plain 32-bit value, where other exports fill a record.
int32_t g_security;

// A refusal row is aimed at the argument its name mentions, often one step outside the range:
// 30001 for a trigger time that may be 30000, 256 for a field of one byte, 5 for a version
// selector that ends at 4. Rows with LowByte in their name and an address of 0x101 expect a
// request to 0x01. Rows with NoRecord in their name pass null for the output and expect success,
// which shows that the record is optional there; the listener and the link statistics refuse null
// instead.
const std::vector<BadCall> kBadCalls = {
    // Link control: failures are a 0 result; addresses take their low byte.
    {"OpenNegativePort", "QRD_Open", [] { return QRD_Open(-1, 115200); }, 0, {}},
    {"ModeSetNegativeBaud", "QRD_ModeSet", [] { return QRD_ModeSet(-9600); }, 0, {}},
    {"SetTimeoutNegative", "QRD_setTimeout", [] { return QRD_setTimeout(-1); }, 1, {}},
    {"SourceAddressLowByte",
     "QRD_setSourceAddress",
     [] { return int32_t{QRD_setSourceAddress(0x123)}; },
     0x23,
     {}},
    {"NetworkNullHost", "QRD_OpenNetwork", [] { return QRD_OpenNetwork(nullptr, 80); }, 0, {}},
    {"NetworkNegativePort", "QRD_OpenNetwork", [] { return QRD_OpenNetwork("127.0.0.1", -1); }, 0, {}},
    {"NetworkPortOver65535", "QRD_OpenNetwork", [] { return QRD_OpenNetwork("127.0.0.1", 70000); }, 0, {}},
    {"RadioNegative", "QRD_selRadio", [] { return QRD_selRadio(-1); }, 0, {}},
    {"RoutingNullRouter", "QRD_RoutingON", [] { return QRD_RoutingON(nullptr, 1); }, 0, {}},
    {"RoutingNegativeCount", "QRD_RoutingON", [] { return QRD_RoutingON(&kRouter, -1); }, 0, {}},
    {"RoutingTwoRouters", "QRD_RoutingON", [] { return QRD_RoutingON(&kRouter, 2); }, 0, {}},

    // Tag commands.
    {"ResetAddressLowByte", "QRD_Reset", [] { return QRD_Reset(0x101); }, 0, {0x01, 0x11, 0x01}},
    {"VersionSelectorNegative",
     "QRD_getVersion",
     [] { return QRD_getVersion(1, -1, &g_version); },
     QRD_E_ARGUMENT,
     {}},
    {"VersionSelector5",
     "QRD_getVersion",
     [] { return QRD_getVersion(1, 5, &g_version); },
     QRD_E_ARGUMENT,
     {}},
    {"CarrierModeNegative",
     "QRD_OnOff_UHF_carrier",
     [] { return QRD_OnOff_UHF_carrier(1, -1); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"CarrierMode3",
     "QRD_OnOff_UHF_carrier",
     [] { return QRD_OnOff_UHF_carrier(1, 3); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"TriggerMinimum",
     "QRD_Trigger",
     [] { return QRD_Trigger(1, INT_MIN, g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"Trigger30001", "QRD_Trigger", [] { return QRD_Trigger(1, 30001, g_counted); }, QRD_E_TAG_ARGUMENT, {}},
    {"InventoryModeNegative",
     "QRD_Inventar",
     [] { return QRD_Inventar(1, -1, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"InventoryMode2",
     "QRD_Inventar",
     [] { return QRD_Inventar(1, 2, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadCountNegative",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, -1, 5, 0x80, kId.data(), 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadCount256",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 256, 5, 0x80, kId.data(), 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadTypeNegative",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, -1, 0x80, kId.data(), 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadFirstBlockNegative",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, 5, -1, kId.data(), 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadFirstBlock256",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, 5, 256, kId.data(), 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadIdLengthNegative",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, 5, 0x80, kId.data(), -1, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadIdOverOneFrame",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, 5, 0x80, kLong.data(), Long(), &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadNullId",
     "QRD_readBlock",
     [] { return QRD_readBlock(1, 2, 5, 0x80, nullptr, 12, &g_transponder); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteCountNegative",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, -1, 5, 0x80, 2, kId.data(), 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteCount256",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 256, 5, 0x80, 2, kId.data(), 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    // A negative size once read far past the two data bytes.
    {"WriteSizeNegative",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, 0x80, -2, kId.data(), 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteSize256",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, 0x80, 256, kId.data(), 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteFirstBlockNegative",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, -1, 2, kId.data(), 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteDataOverOneFrame",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 150, 5, 0x80, 2, kId.data(), 12, kLong.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteIdLengthNegative",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, 0x80, 2, kId.data(), -12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteNullData",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, 0x80, 2, kId.data(), 12, nullptr); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteNullId",
     "QRD_writeBlock",
     [] { return QRD_writeBlock(1, 1, 5, 0x80, 2, nullptr, 12, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionType39",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 39, 12, kId.data(), 2, kTwo.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionIdLengthNegative",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, -1, kId.data(), 2, kTwo.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    // The ID length travels as one byte.
    {"FunctionIdLength256",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, 256, kLong.data(), 2, kTwo.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionNullId",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, 12, nullptr, 2, kTwo.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionLengthNegative",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, 12, kId.data(), -2, kTwo.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionOverOneFrame",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, 12, kId.data(), Long(), kLong.data(), g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"FunctionNullData",
     "QRD_TagFunction",
     [] { return QRD_TagFunction(1, 5, 12, kId.data(), 2, nullptr, g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},

    // Listener and polling.
    {"ListenerNullRecord",
     "QRD_Listener",
     [] {
         // The listener is started first so that the null record is what the call meets, not a
         // listener that is not running.
         QRD_startListener();
         // The result is kept while the listener is stopped, because the test body goes on to open
         // the link again and send its own reset.
         const int32_t result = QRD_Listener(nullptr);
         QRD_stopListener();
         return result;
     },
     QRD_E_ARGUMENT,
     {}},
    {"PollingAddressLowByteNoRecord",
     "QRD_Polling",
     [] { return QRD_Polling(0x101, nullptr); },
     0,
     {0x01, 0x11, 0x0B}},
    {"StatisticsNullRecord",
     "QRD_getLinkStatistics",
     [] { return QRD_getLinkStatistics(nullptr); },
     QRD_E_ARGUMENT,
     {}},

    // Reader management.
    {"ActiveAddressLowByteNoRecord",
     "QRD_getActive",
     [] { return QRD_getActive(0x101, nullptr); },
     0,
     {0x01, 0x11, 0x03}},
    {"AddressDeviceTypeNegative",
     "QRD_setAddress",
     [] { return QRD_setAddress(1000, -1, 7); },
     QRD_E_ARGUMENT,
     {}},
    {"AddressDeviceType24", "QRD_setAddress", [] { return QRD_setAddress(1000, 24, 7); }, QRD_E_ARGUMENT, {}},
    {"ModeNegative", "QRD_Mode", [] { return QRD_Mode(1, -1); }, QRD_E_ARGUMENT, {}},
    {"Mode6", "QRD_Mode", [] { return QRD_Mode(1, 6); }, QRD_E_ARGUMENT, {}},
    {"BaudIndexNegative", "QRD_BaudRateChange", [] { return QRD_BaudRateChange(1, -1); }, QRD_E_ARGUMENT, {}},
    {"BaudIndex5", "QRD_BaudRateChange", [] { return QRD_BaudRateChange(1, 5); }, QRD_E_ARGUMENT, {}},
    {"MessageFormNegative", "QRD_MessageSwitch", [] { return QRD_MessageSwitch(1, -1); }, QRD_E_ARGUMENT, {}},
    {"MessageForm3", "QRD_MessageSwitch", [] { return QRD_MessageSwitch(1, 3); }, QRD_E_ARGUMENT, {}},
    {"ResetStatusAddressLowByte",
     "QRD_ResetStatus",
     [] { return QRD_ResetStatus(0x101); },
     0,
     {0x01, 0x11, 0x0E}},
    {"OutputsDurationMinus2",
     "QRD_setOutputs",
     [] { return QRD_setOutputs(1, -2, 1, 0, 0, 0, 0, 0, 0, 0); },
     QRD_E_ARGUMENT,
     {}},
    {"OutputsDuration255",
     "QRD_setOutputs",
     [] { return QRD_setOutputs(1, 255, 1, 0, 0, 0, 0, 0, 0, 0); },
     QRD_E_ARGUMENT,
     {}},
    {"TimerNegative", "QRD_setTimer", [] { return QRD_setTimer(1, -1, 1); }, QRD_E_ARGUMENT, {}},
    {"TimerTime60001", "QRD_setTimer", [] { return QRD_setTimer(1, 0, 60001); }, QRD_E_ARGUMENT, {}},
    {"TimestampNoRecord",
     "QRD_HiresTimestamp",
     [] { return QRD_HiresTimestamp(0x101, nullptr); },
     0,
     {0x01, 0x11, 0x34}},
    {"StatusNoRecord", "QRD_getStatus", [] { return QRD_getStatus(0x101, nullptr); }, 0, {0x01, 0x11, 0x0D}},
    {"DiagnoseNoRecord",
     "QRD_RF_Diagnose",
     [] { return QRD_RF_Diagnose(0x101, nullptr); },
     0,
     {0x01, 0x11, 0x11}},
    {"TimingNoRecord", "QRD_GetTiming", [] { return QRD_GetTiming(0x101, nullptr); }, 0, {0x01, 0x11, 0x06}},
    {"ConfigurationLengthNegative",
     "QRD_configuration",
     [] { return QRD_configuration(1, 1, 0x21, -1, kTwo.data(), &g_config); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ConfigurationOverOneFrame",
     "QRD_configuration",
     [] { return QRD_configuration(1, 1, 0x21, Long(), kLong.data(), &g_config); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ConfigurationNullValue",
     "QRD_configuration",
     [] { return QRD_configuration(1, 1, 0x21, 2, nullptr, &g_config); },
     QRD_E_TAG_ARGUMENT,
     {}},

    // Security, AFI and files.
    {"SecurityModeNegative",
     "QRD_setSecurity",
     [] { return QRD_setSecurity(1, -1, 5, 0, kTwo.data(), 2, &g_security); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"SecurityType39",
     "QRD_setSecurity",
     [] { return QRD_setSecurity(1, 0, 39, 0, kTwo.data(), 2, &g_security); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"SecurityLengthNegative",
     "QRD_setSecurity",
     [] { return QRD_setSecurity(1, 0, 5, 0, kTwo.data(), -2, &g_security); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"SecurityOverOneFrame",
     "QRD_setSecurity",
     [] { return QRD_setSecurity(1, 0, 5, 0, kLong.data(), Long(), &g_security); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"SecurityNullData",
     "QRD_setSecurity",
     [] { return QRD_setSecurity(1, 0, 5, 0, nullptr, 2, &g_security); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"AfiTypeNegative",
     "QRD_WriteAFI",
     [] { return QRD_WriteAFI(1, -1, kId.data(), 12, 7); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"AfiIdLengthNegative",
     "QRD_WriteAFI",
     [] { return QRD_WriteAFI(1, 5, kId.data(), -1, 7); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"AfiIdOverOneFrame",
     "QRD_WriteAFI",
     [] { return QRD_WriteAFI(1, 5, kLong.data(), Long(), 7); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"AfiNullId", "QRD_WriteAFI", [] { return QRD_WriteAFI(1, 5, nullptr, 12, 7); }, QRD_E_TAG_ARGUMENT, {}},
    {"OpenFileLengthNegative",
     "QRD_openFileOperation",
     [] { return QRD_openFileOperation(1, -1, kTwo.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"OpenFileOverOneFrame",
     "QRD_openFileOperation",
     [] { return QRD_openFileOperation(1, Long(), kLong.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"OpenFileNullData",
     "QRD_openFileOperation",
     [] { return QRD_openFileOperation(1, 2, nullptr); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadFileBlockNegative",
     "QRD_readFileOperation",
     [] { return QRD_readFileOperation(1, -1, 0, 0, g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadFileBlock256",
     "QRD_readFileOperation",
     [] { return QRD_readFileOperation(1, 256, 0, 0, g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"ReadFileKeyMinus2",
     "QRD_readFileOperation",
     [] { return QRD_readFileOperation(1, 0, 0, -2, g_counted); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteFileBlockNegative",
     "QRD_writeFileOperation",
     [] { return QRD_writeFileOperation(1, -1, 0, 0, 16, kBlock16.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteFileBlock256",
     "QRD_writeFileOperation",
     [] { return QRD_writeFileOperation(1, 256, 0, 0, 16, kBlock16.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"WriteFileKey16",
     "QRD_writeFileOperation",
     [] { return QRD_writeFileOperation(1, 0, 0, 16, 16, kBlock16.data()); },
     QRD_E_ARGUMENT,
     {}},
    {"WriteFileLengthNegative",
     "QRD_writeFileOperation",
     [] { return QRD_writeFileOperation(1, 0, 0, 0, -16, kBlock16.data()); },
     QRD_E_TAG,
     {}},
    {"WriteFileNullData",
     "QRD_writeFileOperation",
     [] { return QRD_writeFileOperation(1, 0, 0, 0, 16, nullptr); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"CloseFileAddressLowByte",
     "QRD_closeFileOperation",
     [] { return QRD_closeFileOperation(0x101); },
     0,
     {0x01, 0x11, 0x10, 0x03, 0x00}},
    {"MifareKeyLengthNegative",
     "QRD_changeMifareKeys",
     [] { return QRD_changeMifareKeys(1, 0, 0, 2, -6, kKey6.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"MifareKeyNumberNegative",
     "QRD_changeMifareKeys",
     [] { return QRD_changeMifareKeys(1, 0, 0, -1, 6, kKey6.data()); },
     QRD_E_TAG_ARGUMENT,
     {}},
    {"MifareNullKey",
     "QRD_changeMifareKeys",
     [] { return QRD_changeMifareKeys(1, 0, 0, 2, 6, nullptr); },
     QRD_E_TAG_ARGUMENT,
     {}},
};

// The lambda makes names such as Tarnet/BadArguments.GiveTheirCodeAndSendNothing/Trigger30001, so
// a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Tarnet, BadArguments, ::testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above has a row for every export of the public header that takes an argument.
TEST(BadArgumentTable, CoversEveryExportWithArguments) {
    // The header is read as text when the test runs, so an export added there fails this test
    // until the table has a row for it.
    std::ifstream header(TARNET_HEADER_PATH);
    ASSERT_TRUE(header) << TARNET_HEADER_PATH;
    // Group 1 is the export's name and group 2 is everything after its opening parenthesis. The
    // whole line must match, which is why the pattern ends by taking the rest. A declaration that
    // goes on over further lines is still found, as long as its first line holds TARNET_API, the
    // return type, the name and the parenthesis.
    const std::regex declaration(R"(^TARNET_API [^(]* (QRD_\w+)\((.*))");
    // A set, because an export may have many rows but must count once when the totals are
    // compared.
    std::set<std::string> covered;
    for (const auto& c : kBadCalls) {
        covered.insert(c.exportName);
    }
    int withArguments = 0;
    std::string line;
    std::smatch match;
    while (std::getline(header, line)) {
        // Searching backwards from position 0 tests whether the parameter text begins with
        // "void)", which means no parameters. A text of "void);" is skipped, while "int32_t
        // address);" is counted, and so is a first parameter of type void*, since an asterisk
        // follows there instead of the parenthesis.
        if (!std::regex_match(line, match, declaration) || match[2].str().rfind("void)", 0) == 0) {
            continue;
        }
        ++withArguments;
        // Not fatal, so one run names all the exports that lack a row.
        EXPECT_TRUE(covered.count(match[1].str())) << match[1] << " has no row";
    }
    // The check in the loop finds exports without rows; this one finds the reverse. A row whose
    // exportName is misspelt, or names an export that is gone, makes the set larger than the
    // count. It also fails if the pattern no longer matches any line, because the count is then 0.
    // It relies on the header declaring an export once.
    EXPECT_EQ(withArguments, static_cast<int>(covered.size()));
}
