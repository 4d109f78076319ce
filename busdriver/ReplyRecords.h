// Copies reply data into the caller's records. Pure code: each function checks the whole reply first and
// writes only when everything fits, so a failing reply leaves the record as it was, and no reply can make it
// write outside the record's fields.
#pragma once

#include "TarnetRecords.h"

#include <cstdint>
#include <span>

namespace tarnet {

// Room for the counted bytes after the count byte of a CountedBytes buffer.
constexpr size_t kCountedBytesRoom = TARNET_COUNTED_BYTES_SIZE - 1;

// VersionRecord from reply data d0..d9. QRD_E_TAG when fewer than 10 bytes came.
int32_t FillVersionRecord(std::span<const uint8_t> data, VersionRecord& record);

enum class TransponderPart { Identity, WithBlocks };

// TransponderRecord from reply data: offsets 0..133 (Identity) or the whole record (WithBlocks).
// QRD_E_TAG_ARGUMENT for a type or format code not in the tables; QRD_E_TAG when the reply is shorter than
// what it announces, its ID is longer than the record's 120 bytes, or its block data exceed the record's
// room.
int32_t FillTransponderRecord(std::span<const uint8_t> data, TransponderPart part, TransponderRecord& record);

// Count byte and bytes into a CountedBytes buffer. QRD_E_TAG when the bytes exceed its room.
int32_t FillCountedBytes(std::span<const uint8_t> bytes, uint8_t* counted);

} // namespace tarnet
