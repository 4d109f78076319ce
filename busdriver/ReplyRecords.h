// Copies reply data into the caller's records. Pure code: each function checks the whole reply first and
// writes only when everything fits, so a failing reply leaves the record as it was, and no reply can make it
// write outside the record's fields.
#pragma once

#include "CommandCodes.h"
#include "TarnetRecords.h"

#include <cstdint>
#include <optional>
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

// The whole TransponderRecord from the reply data to a read of `blockCount` blocks. QRD_E_TAG as above, and
// also when the reply carries another block count. Bytes after the block data are not the record's.
int32_t FillBlockReadRecord(std::span<const uint8_t> data, uint8_t blockCount, TransponderRecord& record);

// Count byte and bytes into a CountedBytes buffer. QRD_E_TAG when the bytes exceed its room.
int32_t FillCountedBytes(std::span<const uint8_t> bytes, uint8_t* counted);

// Bytes that a tag function asks the tag to read: the count p of the read function (0x10, byte address low
// and high, bank, p) of the application's tag (type 5); none for any other function or tag.
std::optional<size_t> TagFunctionReadLength(int32_t tagType, std::span<const uint8_t> function);
// Whether a tag function is harmless to send twice: a read of the application's tag, or a write of its
// memory (0x11, byte address low and high, bank, count c, then c bytes), which writes the same bytes again.
bool TagFunctionRepeatable(int32_t tagType, std::span<const uint8_t> function);
// Whether a tag's answer [header, count, bytes...] to a read of `length` bytes counts those bytes and holds
// them; what follows them is left to the caller.
bool TagReadAnswerFits(std::span<const uint8_t> answer, size_t length);

bool IsMessageCommand(uint8_t command);

enum class MessageOrigin { Queued, PollReply };

// MessageRecord from a decoded message frame [start, destination, source, command, status, data...] of
// command 0x41, 0x40 or 0x0D; a frame of another command leaves the record as it was. Unknown type and
// format codes read as -1. A queued long-form message with status 0x80 carries no transponder: kind 1, ID
// length 0. QRD_E_MEMORY when the frame is shorter than its fields announce, or its ID or data do not fit
// the record; the record is then left as it was.
int32_t ParseMessage(std::span<const uint8_t> frame, MessageOrigin origin, MessageRecord& record);

// ConfigRecord from a decoded reply [start, destination, source, command, status, data...]: command and
// status always; parameter, value and its length when the status is a success and data came. QRD_E_TAG,
// with nothing written, when the value does not fit the record.
int32_t FillConfigRecord(std::span<const uint8_t> reply, ConfigRecord& record);

} // namespace tarnet
