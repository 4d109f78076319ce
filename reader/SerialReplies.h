// How the operations of the SCEMTEC, HARTING and METRATEC backends judge the reply of their exchange, apart
// from the line: each looks at the reply that the exchange left in the reader's buffer, as one attempt of its
// operation does, and fills the caller's words or text only when the attempt passes. A reply that passed the
// link's check but not the operation's is rejected (CReader::RejectReply). Every reply must be exactly the
// length and shape its request asks for: a reply of another request is never used.
#pragma once

#include <cstddef>
#include <cstdint>

class CReader;

namespace scemtec {
bool Acknowledged(const CReader& reader); // RF on, and the first test of every read
// Inventory (7 words) and TID (2 words): the data characters as text groups.
bool TakeText(CReader& reader, size_t words, char* text);
// One piece of a bank read: `count` words into words[0] to words[count - 1].
bool TakeWords(CReader& reader, int32_t* words, int count);
// A reply with no data characters, as RF on and a write bring; otherwise rejected.
bool NoData(CReader& reader);
bool WriteDone(CReader& reader);
} // namespace scemtec

namespace harting {
bool StatusOk(const CReader& reader); // RF on, trigger, write
bool TakeInventory(CReader& reader, char* text);
bool TakeTid(CReader& reader, char* text);
bool TakeEpc(CReader& reader, int32_t* words); // 8 words
bool TakeWords(CReader& reader, int32_t* words, int count);
bool WriteDone(CReader& reader); // a tag function write: status and no data bytes
} // namespace harting

namespace metratec {
bool TakeInventory(CReader& reader, char* text);
bool TakeTid(CReader& reader, char* text);
bool TakeWords(CReader& reader, int32_t* words, int count);
bool WriteDone(CReader& reader);        // the line "OK" alone
bool CarrierOnForGood(CReader& reader); // RfOn switched it on; bank operations leave it on
} // namespace metratec
