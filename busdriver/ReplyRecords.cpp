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

} // namespace tarnet
