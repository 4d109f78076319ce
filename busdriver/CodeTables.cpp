/*
 * Translates between type or format numbers and the protocol's wire codes; for transponder and
 * device types the number is the index into a table. The two directions are not exact inverses:
 * some types share a code when sent, so a number sent and read back can come out different.
 */
#include "CodeTables.h"

namespace tarnet {

namespace {

// Indexed by type number. Raising kTagTypeCount without adding a code here would leave the new
// type at 0x00, the code of type 7.
constexpr uint8_t kTagTypeCodes[kTagTypeCount] = {
    0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x10, 0x12, 0x00, 0x14, 0x15, // 0..9
    0x16, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x18, // 10..19
    0x1D, 0x1B, 0x1A, 0x1C, 0x19, 0x20, 0x53, 0x54, 0x42, 0x62, // 20..29
    0x56, 0x00, 0x5A, 0x59, 0x40, 0x4D, 0x4E, 0x5C, 0x17,       // 30..38 (31 is sent as 0x00)
};
constexpr uint8_t kType31Received = 0x57;

constexpr uint8_t kDeviceTypeCodes[] = {
    0x3F, 0x66, 0x63, 0x72, 0x73, 0x8B, 0x9A, 0xAC, 0x89, 0xA6, 0x2F, 0x2D,
    0x29, 0x2C, 0x61, 0x25, 0x46, 0xC5, 0xD2, 0xB3, 0xB5, 0xB1, 0x99, 0xB2,
};

} // namespace

std::optional<uint8_t> TagTypeToWire(int32_t type) {
    if (type < 0 || type >= kTagTypeCount) {
        return std::nullopt;
    }
    return kTagTypeCodes[type];
}

std::optional<int32_t> TagTypeFromWire(uint8_t code) {
    // Tested apart because the table holds no 0x57; type 31's own entry, 0x00, reads as 7.
    if (code == kType31Received) {
        return 31;
    }
    // The first match wins, so 0x00 reads as type 7.
    for (int32_t type = 0; type < kTagTypeCount; ++type) {
        if (kTagTypeCodes[type] == code) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<int32_t> FormatFromWire(uint8_t code) {
    switch (code) {
    case 0x00:
        return 0;
    case 0x01:
        return 1;
    case 0x02:
        return 2;
    case 0x80:
        return 3;
    default:
        return std::nullopt;
    }
}

int32_t DeviceTypeFromWire(uint8_t code, uint8_t second) {
    if (second != 0x20) {
        return -1;
    }
    for (int32_t type = 0; type < static_cast<int32_t>(sizeof kDeviceTypeCodes); ++type) {
        if (kDeviceTypeCodes[type] == code) {
            return type;
        }
    }
    return -1;
}

std::optional<uint8_t> DeviceTypeToWire(int32_t type) {
    if (type < 0 || type >= static_cast<int32_t>(sizeof kDeviceTypeCodes)) {
        return std::nullopt;
    }
    // Types 10 and 11 are read from codes of their own, 0x2F and 0x2D, but sent as 0x29, which
    // reads back as 12.
    return type >= 10 && type <= 12 ? uint8_t{0x29} : kDeviceTypeCodes[type];
}

} // namespace tarnet
