// Message and configuration records from decoded frames: every field at its offset, unknown codes, and
// frames whose fields would not fit the record.
#include "ReplyRecords.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace tarnet;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kFill = 0xA5;
constexpr size_t kPadding = 135; // between blockCount and blockType

MessageRecord Filled() {
    MessageRecord record;
    std::memset(&record, kFill, sizeof record);
    return record;
}

// Every byte of the record but its padding byte.
bool SameRecord(const MessageRecord& a, const MessageRecord& b) {
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    return std::memcmp(x, y, kPadding) == 0 &&
           std::memcmp(x + kPadding + 1, y + kPadding + 1, sizeof a - kPadding - 1) == 0;
}

// A decoded frame from reader 0x3F to the host: [start, destination, source, command, status, data...].
Bytes Frame(uint8_t command, uint8_t status, const Bytes& data) {
    Bytes frame(5 + data.size());
    const uint8_t head[] = {0xFD, 0x11, 0x3F, command, status};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::copy(data.begin(), data.end(), frame.begin() + 5);
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

const Bytes kId4 = {0xE1, 0xE2, 0xE3, 0xE4};
// Header 01 02 03, type code 0x10 (type 5), format 0x00, header byte 0x07, ID length 4, ID.
const Bytes kLongHead = Join({{0x01, 0x02, 0x03, 0x10, 0x00, 0x07, 0x04}, kId4});

void SetLongHead(MessageRecord& m) {
    m.kind = TARNET_MESSAGE_LONG;
    m.header[0] = 0x01;
    m.header[1] = 0x02;
    m.header[2] = 0x03;
    m.tagType = 5;
    m.format = 0;
    m.headerByte = 0x07;
    m.idLength = 4;
    std::memcpy(m.id, kId4.data(), 4);
}

struct MessageCase {
    const char* name;
    Bytes frame;
    MessageOrigin origin;
    int32_t result;
    std::function<void(MessageRecord&)> expected; // changes to a filled record; none: left as it was
};
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

} // namespace

TEST_P(Messages, RecordHoldsExactlyTheNamedFields) {
    const auto& c = GetParam();
    MessageRecord record = Filled();
    MessageRecord expected = Filled();
    if (c.expected) {
        c.expected(expected);
    }
    EXPECT_EQ(ParseMessage(c.frame, c.origin, record), c.result);
    EXPECT_TRUE(SameRecord(record, expected));
}

INSTANTIATE_TEST_SUITE_P(
    ParseMessage, Messages,
    ::testing::Values(
        MessageCase{"LongWithBlocks",
                    Frame(0x41, 0x00, Join({kLongHead, {2, 0x10, 0x01, 0x09, 2, 0xAA, 0xBB, 0xCC, 0xDD}})),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        SetLongHead(m);
                        m.blockCount = 2;
                        m.blockType = 5;
                        m.blockFormat = 1;
                        m.blockHeader = 0x09;
                        m.blockSize = 2;
                        const uint8_t data[] = {0xAA, 0xBB, 0xCC, 0xDD};
                        std::memcpy(m.blockData, data, 4);
                    }},
        MessageCase{"LongIdOnlyLeavesTheBlockPart", Frame(0x41, 0x00, kLongHead), MessageOrigin::Queued, 0,
                    SetLongHead},
        MessageCase{"LongBlockHeadWithoutSize", Frame(0x41, 0x00, Join({kLongHead, {3, 0x10, 0x00, 0x01}})),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        SetLongHead(m);
                        m.blockCount = 3;
                        m.blockType = 5;
                        m.blockFormat = 0;
                        m.blockHeader = 0x01;
                    }},
        // Block format 0x80: the block type byte is kept as received.
        MessageCase{"LongBlockFormat3KeepsTheTypeByte",
                    Frame(0x41, 0x00, Join({kLongHead, {0, 0x63, 0x80, 0x00, 4}})), MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        SetLongHead(m);
                        m.blockCount = 0;
                        m.blockType = 0x63;
                        m.blockFormat = 3;
                        m.blockHeader = 0x00;
                        m.blockSize = 4;
                    }},
        MessageCase{"LongUnknownCodesReadAsMinusOne",
                    Frame(0x41, 0x00, {0x01, 0x02, 0x03, 0x63, 0x05, 0x07, 0x00, 0, 0x11, 0x7F, 0x00}),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_LONG;
                        m.header[0] = 0x01;
                        m.header[1] = 0x02;
                        m.header[2] = 0x03;
                        m.tagType = -1;
                        m.format = -1;
                        m.headerByte = 0x07;
                        m.idLength = 0;
                        m.blockCount = 0;
                        m.blockType = -1;
                        m.blockFormat = -1;
                        m.blockHeader = 0x00;
                    }},
        MessageCase{"QueuedWithoutTransponder", Frame(0x41, 0x80, kLongHead), MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_LONG;
                        m.idLength = 0;
                    }},
        MessageCase{"PolledStatus80IsParsed", Frame(0x41, 0x80, kLongHead), MessageOrigin::PollReply, 0,
                    SetLongHead},
        MessageCase{"Short96BitId", Frame(0x40, 0x00, Join({{0x01, 0x02, 0x10, 0x55, 0x07, 96}, Bytes(12, 0xE2)})),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_SHORT;
                        m.header[0] = 0x01;
                        m.header[1] = 0x02;
                        m.tagType = 5;
                        m.format = 0x55; // as received
                        m.headerByte = 0x07;
                        m.idLength = 12;
                        std::memset(m.id, 0xE2, 12);
                    }},
        MessageCase{"ShortOneBitIdTakesOneByte", Frame(0x40, 0x00, {0x01, 0x02, 0x63, 0x00, 0x07, 1, 0x80}),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_SHORT;
                        m.header[0] = 0x01;
                        m.header[1] = 0x02;
                        m.tagType = -1;
                        m.format = 0;
                        m.headerByte = 0x07;
                        m.idLength = 1;
                        m.id[0] = 0x80;
                    }},
        MessageCase{"Status", Frame(0x0D, 0x00, {0x10, 0x20, 0x30}), MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_STATUS;
                        m.blockSize = 3;
                        m.blockData[0] = 0x10;
                        m.blockData[1] = 0x20;
                        m.blockData[2] = 0x30;
                    }},
        MessageCase{"StatusFillingTheDataArea", Frame(0x0D, 0x00, Bytes(TARNET_BLOCK_DATA_MAX, 0x44)),
                    MessageOrigin::Queued, 0,
                    [](MessageRecord& m) {
                        m.kind = TARNET_MESSAGE_STATUS;
                        m.blockSize = TARNET_BLOCK_DATA_MAX;
                        std::memset(m.blockData, 0x44, TARNET_BLOCK_DATA_MAX);
                    }},
        MessageCase{"OtherCommand", Frame(0x0B, 0x00, {1, 2, 3}), MessageOrigin::PollReply, 0, nullptr},
        // What would not fit the record, or is shorter than it announces, leaves the record as it was.
        MessageCase{"LongIdOver120",
                    Frame(0x41, 0x00, Join({{0x01, 0x02, 0x03, 0x10, 0x00, 0x07, 121}, Bytes(121, 0xE2)})),
                    MessageOrigin::Queued, QRD_E_MEMORY, nullptr},
        MessageCase{"LongIdShorterThanAnnounced", Frame(0x41, 0x00, {0x01, 0x02, 0x03, 0x10, 0x00, 0x07, 4, 0xE1}),
                    MessageOrigin::Queued, QRD_E_MEMORY, nullptr},
        MessageCase{"LongWithoutIdLength", Frame(0x41, 0x00, {0x01, 0x02, 0x03}), MessageOrigin::Queued,
                    QRD_E_MEMORY, nullptr},
        MessageCase{"LongBlockPartCut", Frame(0x41, 0x00, Join({kLongHead, {2, 0x10}})), MessageOrigin::Queued,
                    QRD_E_MEMORY, nullptr},
        MessageCase{"LongBlockDataOverTheRecord",
                    Frame(0x41, 0x00, Join({kLongHead, {62, 0x10, 0x00, 0x00, 2}, Bytes(124, 0x33)})),
                    MessageOrigin::Queued, QRD_E_MEMORY, nullptr},
        MessageCase{"LongBlockDataShorterThanAnnounced",
                    Frame(0x41, 0x00, Join({kLongHead, {4, 0x10, 0x00, 0x00, 2, 1, 2, 3}})), MessageOrigin::Queued,
                    QRD_E_MEMORY, nullptr},
        MessageCase{"ShortIdShorterThanAnnounced", Frame(0x40, 0x00, {0x01, 0x02, 0x10, 0x00, 0x07, 96, 1, 2}),
                    MessageOrigin::Queued, QRD_E_MEMORY, nullptr},
        MessageCase{"StatusOverTheDataArea", Frame(0x0D, 0x00, Bytes(TARNET_BLOCK_DATA_MAX + 1, 0x44)),
                    MessageOrigin::Queued, QRD_E_MEMORY, nullptr},
        MessageCase{"NoStatusByte", {0xFD, 0x11, 0x3F, 0x41}, MessageOrigin::Queued, QRD_E_MEMORY, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigRecords, StatusAlwaysValueOnlyOnSuccess) {
    ConfigRecord record;
    std::memset(&record, kFill, sizeof record);
    ASSERT_EQ(FillConfigRecord(Frame(0x09, 0x40, {0x21, 0x01}), record), 0);
    EXPECT_EQ(record.command, 0x09);
    EXPECT_EQ(record.status, 0x40);
    EXPECT_EQ(record.parameter, kFill);
    EXPECT_EQ(record.valueLength, static_cast<int32_t>(0xA5A5A5A5));

    ASSERT_EQ(FillConfigRecord(Frame(0x0A, 0x00, {0x21}), record), 0);
    EXPECT_EQ(record.command, 0x0A);
    EXPECT_EQ(record.status, 0x00);
    EXPECT_EQ(record.parameter, 0x21);
    EXPECT_EQ(record.valueLength, 0);
    EXPECT_EQ(record.value[0], kFill);

    ASSERT_EQ(FillConfigRecord(Frame(0x09, 0x1F, {0x22, 0x10, 0x20, 0x30}), record), 0);
    EXPECT_EQ(record.parameter, 0x22);
    EXPECT_EQ(record.valueLength, 3);
    EXPECT_EQ(Bytes(record.value, record.value + 4), Bytes({0x10, 0x20, 0x30, kFill}));

    // A value over the record's 121 bytes writes nothing.
    ConfigRecord before = record;
    EXPECT_EQ(FillConfigRecord(Frame(0x09, 0x00, Bytes(TARNET_CONFIG_VALUE_MAX + 2, 0x01)), record),
              QRD_E_TAG);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    EXPECT_EQ(FillConfigRecord(Frame(0x09, 0x00, Bytes(TARNET_CONFIG_VALUE_MAX + 1, 0x01)), record), 0);
    EXPECT_EQ(record.valueLength, TARNET_CONFIG_VALUE_MAX);
}

// A block read's reply is taken by the fields the protocol gives it: the block count asked for, and as many
// bytes as count and block size say; bytes after them are not the record's.
TEST(BlockReadRecords, TakeTheBlocksTheirCountAndSizeGive) {
    // Header, type code, format, header byte, ID length 2, ID, then count, type, format, header, size, data.
    const Bytes head = {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 2, 0xE2, 0x00};
    const auto reply = [&](Bytes blocks) {
        Bytes data = head;
        data.insert(data.end(), blocks.begin(), blocks.end());
        return data;
    };
    TransponderRecord record;
    std::memset(&record, kFill, sizeof record);
    ASSERT_EQ(FillBlockReadRecord(reply({2, 0x10, 0x00, 0x00, 2, 1, 2, 3, 4, 5, 6}), 2, record), 0);
    EXPECT_EQ(record.blockCount, 2);
    EXPECT_EQ(record.blockSize, 2);
    EXPECT_EQ(Bytes(record.blockData, record.blockData + 5), Bytes({1, 2, 3, 4, kFill}));

    const TransponderRecord before = record;
    EXPECT_EQ(FillBlockReadRecord(reply({1, 0x10, 0x00, 0x00, 4, 1, 2, 3, 4}), 2, record), QRD_E_TAG);
    EXPECT_EQ(FillBlockReadRecord(reply({2, 0x10, 0x00, 0x00, 2, 1, 2, 3}), 2, record), QRD_E_TAG);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// The tag functions of the application's tag (type 5) that are harmless to send twice, and the answers a read
// of p bytes takes: [header, p, p bytes, anything after].
TEST(TagFunctions, RepeatableFunctionsAndReadAnswers) {
    const struct {
        int32_t tagType;
        Bytes function;
        bool repeatable;
    } kFunctions[] = {
        {5, {0x10, 0x00, 0x00, 0x03, 0x10}, true},             // read 16 bytes of the USER bank
        {5, {0x11, 0x04, 0x00, 0x03, 0x02, 0x12, 0x34}, true}, // write 2 bytes
        {5, {0x11, 0x04, 0x00, 0x03, 0x02, 0x12}, false},      // a write shorter than its count
        {5, {0x20, 0x00, 0x00, 0x03, 0x02}, false},            // a function of its own
        {5, {0x10, 0x00, 0x00, 0x03, 0x10, 0x00}, false},      // no read: one byte more
        {6, {0x10, 0x00, 0x00, 0x03, 0x10}, false},            // another tag's functions are not known
        {5, {}, false},
    };
    for (const auto& f : kFunctions) {
        EXPECT_EQ(TagFunctionRepeatable(f.tagType, f.function), f.repeatable)
            << f.tagType << " " << f.function.size();
    }
    EXPECT_TRUE(TagReadAnswerFits(Bytes({0x00, 2, 0xAB, 0xCD}), 2));
    EXPECT_TRUE(TagReadAnswerFits(Bytes({0x00, 2, 0xAB, 0xCD, 0xEF}), 2));
    EXPECT_FALSE(TagReadAnswerFits(Bytes({0x00, 2, 0xAB}), 2));
    EXPECT_FALSE(TagReadAnswerFits(Bytes({0x00, 4, 0xAB, 0xCD, 0xEF, 0x01}), 2));
    EXPECT_FALSE(TagReadAnswerFits(Bytes({}), 2));
}
