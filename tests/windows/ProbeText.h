// How the Windows test program and its Linux driver write bytes and records, so that both sides compare text.
#pragma once

#include "TarnetRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string HexText(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

inline std::string VersionText(const VersionRecord& version) {
    return HexText(version.head, 4) + " " + std::to_string(version.deviceType) + " " +
           HexText(version.tail, 4);
}
