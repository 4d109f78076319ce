#include "ReplyRecords.h"

#include "CodeTables.h"
#include "Tarnet.h"

#include <algorithm>

namespace tarnet {

int32_t FillVersionRecord(std::span<const uint8_t> data, VersionRecord& record) {
    if (data.size() < 10) {
        return QRD_E_TAG;
    }
    std::copy_n(data.begin(), 4, record.head);
    record.deviceType = DeviceTypeFromWire(data[4], data[5]);
    std::copy_n(data.begin() + 6, 4, record.tail);
    return 0;
}

int32_t FillTransponderRecord(std::span<const uint8_t> data, TransponderPart part,
                              TransponderRecord& record) {
    if (data.size() < 7) {
        return QRD_E_TAG;
    }
    const size_t idLength = data[6];
    if (idLength > TARNET_ID_MAX || data.size() < 7 + idLength) {
        return QRD_E_TAG;
    }
    const auto type = TagTypeFromWire(data[3]);
    const auto format = FormatFromWire(data[4]);
    if (!type || !format) {
        return QRD_E_TAG_ARGUMENT;
    }
    const auto blocks = data.subspan(7 + idLength); // d(7+n) onwards
    std::optional<int32_t> blockType, blockFormat;
    size_t blockBytes = 0;
    if (part == TransponderPart::WithBlocks) {
        if (blocks.size() < 5) {
            return QRD_E_TAG;
        }
        blockType = TagTypeFromWire(blocks[1]);
        blockFormat = FormatFromWire(blocks[2]);
        if (!blockType || !blockFormat) {
            return QRD_E_TAG_ARGUMENT;
        }
        blockBytes = static_cast<size_t>(blocks[0]) * blocks[4];
        if (blockBytes > TARNET_BLOCK_DATA_MAX || blocks.size() < 5 + blockBytes) {
            return QRD_E_TAG;
        }
    }
    std::copy_n(data.begin(), 3, record.header);
    record.tagType = *type;
    record.format = *format;
    record.headerByte = data[5];
    record.idLength = static_cast<uint8_t>(idLength);
    std::copy_n(data.begin() + 7, idLength, record.id);
    if (part == TransponderPart::WithBlocks) {
        record.blockCount = blocks[0];
        record.blockType = *blockType;
        record.blockFormat = *blockFormat;
        record.blockHeader = blocks[3];
        record.blockSize = blocks[4];
        std::copy_n(blocks.begin() + 5, blockBytes, record.blockData);
    }
    return 0;
}

int32_t FillBlockReadRecord(std::span<const uint8_t> data, uint8_t blockCount, TransponderRecord& record) {
    // d6 is the ID length n; the block part from d(7+n) is count, type, format, header byte, size, data.
    if (data.size() < 7 || data.size() < 7u + data[6] + 5) {
        return QRD_E_TAG;
    }
    // The block count is the one asked for; the count and block size say how long the block data are.
    if (data[7u + data[6]] != blockCount) {
        return QRD_E_TAG;
    }
    return FillTransponderRecord(data, TransponderPart::WithBlocks, record);
}

int32_t FillCountedBytes(std::span<const uint8_t> bytes, uint8_t* counted) {
    if (bytes.size() > kCountedBytesRoom) {
        return QRD_E_TAG;
    }
    if (counted != nullptr) {
        counted[0] = static_cast<uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), counted + 1);
    }
    return 0;
}

namespace {

constexpr int32_t kApplicationTagType = 5;
constexpr uint8_t kReadFunction = 0x10;
constexpr uint8_t kWriteFunction = 0x11;
// Function code, byte address low and high, bank, byte count.
constexpr size_t kFunctionHead = 5;

} // namespace

std::optional<size_t> TagFunctionReadLength(int32_t tagType, std::span<const uint8_t> function) {
    if (tagType != kApplicationTagType || function.size() != kFunctionHead || function[0] != kReadFunction) {
        return std::nullopt;
    }
    return function[4];
}

bool TagFunctionRepeatable(int32_t tagType, std::span<const uint8_t> function) {
    if (TagFunctionReadLength(tagType, function)) {
        return true;
    }
    return tagType == kApplicationTagType && function.size() >= kFunctionHead &&
           function[0] == kWriteFunction && function.size() == kFunctionHead + function[4];
}

bool TagReadAnswerFits(std::span<const uint8_t> answer, size_t length) {
    return answer.size() >= 2 + length && answer[1] == length;
}

bool IsMessageCommand(uint8_t command) {
    return command == kCmdLongMessage || command == kCmdShortMessage || command == kCmdStatusMessage;
}

namespace {

constexpr size_t kDataOffset = 5;
constexpr uint8_t kNoTransponderStatus = 0x80;
constexpr int32_t kFormatAsReceived = 3; // format byte 0x80: the block type byte is not a type code

int32_t TypeOrUnknown(uint8_t code) {
    return TagTypeFromWire(code).value_or(-1);
}
int32_t FormatOrUnknown(uint8_t code) {
    return FormatFromWire(code).value_or(-1);
}

// Long form: header, type, format, header byte, ID, then optionally the block part.
bool ParseLongMessage(std::span<const uint8_t> d, MessageRecord& m) {
    if (d.size() < 7) {
        return false;
    }
    const size_t n = d[6];
    if (n > TARNET_ID_MAX || d.size() < 7 + n) {
        return false;
    }
    std::copy_n(d.begin(), 3, m.header);
    m.tagType = TypeOrUnknown(d[3]);
    m.format = FormatOrUnknown(d[4]);
    m.headerByte = d[5];
    m.idLength = static_cast<uint8_t>(n);
    std::copy_n(d.begin() + 7, n, m.id);
    const auto blocks = d.subspan(7 + n);
    if (blocks.empty()) {
        return true;
    }
    // Count, type, format and header byte come together.
    if (blocks.size() < 4) {
        return false;
    }
    m.blockCount = blocks[0];
    m.blockFormat = FormatOrUnknown(blocks[2]);
    m.blockType = m.blockFormat == kFormatAsReceived ? blocks[1] : TypeOrUnknown(blocks[1]);
    m.blockHeader = blocks[3];
    if (blocks.size() == 4) {
        return true;
    }
    const size_t dataLength = static_cast<size_t>(blocks[0]) * blocks[4];
    if (dataLength > TARNET_BLOCK_DATA_MAX || blocks.size() < 5 + dataLength) {
        return false;
    }
    m.blockSize = blocks[4];
    std::copy_n(blocks.begin() + 5, dataLength, m.blockData);
    return true;
}

// Short form: two header bytes, type, format byte, header byte, ID length in bits, ID.
bool ParseShortMessage(std::span<const uint8_t> d, MessageRecord& m) {
    if (d.size() < 6) {
        return false;
    }
    const size_t n = (d[5] + 7u) / 8;
    if (d.size() < 6 + n) {
        return false;
    }
    m.header[0] = d[0];
    m.header[1] = d[1];
    m.tagType = TypeOrUnknown(d[2]);
    m.format = d[3];
    m.headerByte = d[4];
    m.idLength = static_cast<uint8_t>(n);
    std::copy_n(d.begin() + 6, n, m.id);
    return true;
}

bool ParseStatusMessage(std::span<const uint8_t> d, MessageRecord& m) {
    if (d.size() > TARNET_BLOCK_DATA_MAX) {
        return false;
    }
    m.blockSize = static_cast<uint8_t>(d.size());
    std::copy(d.begin(), d.end(), m.blockData);
    return true;
}

} // namespace

int32_t ParseMessage(std::span<const uint8_t> frame, MessageOrigin origin, MessageRecord& record) {
    if (frame.size() < kDataOffset) {
        return QRD_E_MEMORY;
    }
    if (!IsMessageCommand(frame[3])) {
        return 0;
    }
    const auto data = frame.subspan(kDataOffset);
    MessageRecord parsed = record;
    bool fits = true;
    switch (frame[3]) {
    case kCmdLongMessage:
        parsed.kind = TARNET_MESSAGE_LONG;
        if (origin == MessageOrigin::Queued && frame[4] == kNoTransponderStatus) {
            parsed.idLength = 0;
        } else {
            fits = ParseLongMessage(data, parsed);
        }
        break;
    case kCmdShortMessage:
        parsed.kind = TARNET_MESSAGE_SHORT;
        fits = ParseShortMessage(data, parsed);
        break;
    default:
        parsed.kind = TARNET_MESSAGE_STATUS;
        fits = ParseStatusMessage(data, parsed);
    }
    if (!fits) {
        return QRD_E_MEMORY;
    }
    record = parsed;
    return 0;
}

int32_t FillConfigRecord(std::span<const uint8_t> reply, ConfigRecord& record) {
    if (reply.size() < kDataOffset) {
        return QRD_E_TAG;
    }
    const auto data = reply.subspan(kDataOffset);
    const bool withValue = reply[4] < 0x20 && !data.empty();
    if (withValue && data.size() - 1 > TARNET_CONFIG_VALUE_MAX) {
        return QRD_E_TAG;
    }
    record.command = reply[3];
    record.status = reply[4];
    if (withValue) {
        record.parameter = data[0];
        std::copy(data.begin() + 1, data.end(), record.value);
        record.valueLength = static_cast<int32_t>(data.size() - 1);
    }
    return 0;
}

} // namespace tarnet
