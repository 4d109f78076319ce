// Code tables of the bus protocol: transponder types, data formats and reader device types. Pure functions.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnet {

constexpr int32_t kTagTypeCount = 39; // types 0..38

// Wire code of a transponder type number; none outside 0..38.
std::optional<uint8_t> TagTypeToWire(int32_t type);
// Type number of a received code; none for a code not in the table (0x00 reads as 7, 0x57 as 31).
std::optional<int32_t> TagTypeFromWire(uint8_t code);
// Format number of a received format byte: 0x00, 0x01, 0x02, 0x80 read as 0..3.
std::optional<int32_t> FormatFromWire(uint8_t code);
// Device type number of the two bytes a reader reports (code character and a space); -1 when unknown.
int32_t DeviceTypeFromWire(uint8_t code, uint8_t second);
// First code character of a device type number 0..23 (10, 11 and 12 all give ')'); none outside.
std::optional<uint8_t> DeviceTypeToWire(int32_t type);

} // namespace tarnet
