// How the operations of the SCEMTEC, HARTING and METRATEC backends judge the reply of their exchange, apart
// from the line: each looks at the reply that the exchange left in the reader's buffer, as one attempt of its
// operation does, and fills the caller's words or text only when the attempt passes. A reply that passed the
// link's check but not the operation's is rejected (CReader::RejectReply). Each reply passes the test its
// protocol fixes, narrowed only by what the request fixes (the words a read asks for, the command code):
// whatever a reader puts where its protocol is silent (data after a write's status, bytes after the data a
// count announces) is accepted. A stale reply of another request that passes these tests is told apart by
// its content (CReader::ReadConfirmed).
#pragma once

#include <cstddef>
#include <cstdint>

class CReader;
namespace reader {
class BusReplyScanner;
}

// The exchange of each: clears the line of stale input, sends the request and takes the reply into the
// reader's buffer only once it is whole and checked (HARTING: its checksum holds and it answers this request,
// brought to the form with two preamble bytes and no stuffing; SCEMTEC: its block check byte holds, moved to
// the buffer's start; METRATEC: one line ended by CR). Each returns the count of reply bytes in the buffer
// (METRATEC: -1 for an error reply) and stores it in m_result; without a usable reply it returns 0 and
// m_result is CReader::kResultNoReply (nothing came), reader::kResultBadReply (what came failed its check,
// or more input came right behind it), reader::kResultLineBusy (input never stopped, nothing was sent) or
// reader::kResultOutOfStep (the line owed a reply and its marker request got no answer, nothing was sent).
// TakeReply is its second half, apart from the line: it takes the `received` bytes at the start of the
// buffer (at most the line's reply maximum) as they came in reply to the request just sent, logs and checks
// them as the exchange does and returns what it returns. HARTING: `scanner` has seen them all.

namespace scemtec {
int32_t Exchange(CReader& reader, const char* command, int length);
int32_t TakeReply(CReader& reader, size_t received);
bool Acknowledged(const CReader& reader); // ACK at byte 0, 'y' at byte 7: RF on, and every read
// Inventory (7 words) and TID (2 words): the data characters as text groups.
bool TakeText(CReader& reader, size_t words, char* text);
// One piece of a bank read: `count` words into words[0] to words[count - 1].
bool TakeWords(CReader& reader, int32_t* words, int count);
bool WriteDone(CReader& reader); // ACK at byte 0, '0' at byte 6
} // namespace scemtec

namespace harting {
int32_t Exchange(CReader& reader, const uint8_t* body, int length);
int32_t TakeReply(CReader& reader, size_t received, const reader::BusReplyScanner& scanner);
bool StatusOk(const CReader& reader); // status 0x10 or less at byte 6: RF on, trigger
bool TakeInventory(CReader& reader, char* text);
bool TakeTid(CReader& reader, char* text);
bool TakeEpc(CReader& reader, int32_t* words); // 8 words
bool TakeWords(CReader& reader, int32_t* words, int count);
bool WriteDone(CReader& reader); // a tag function write: its status
} // namespace harting

namespace metratec {
int32_t Exchange(CReader& reader, const char* command, int length);
int32_t TakeReply(CReader& reader, size_t received);
bool TakeInventory(CReader& reader, char* text);
bool TakeTid(CReader& reader, char* text);
bool TakeWords(CReader& reader, int32_t* words, int count);
bool WriteDone(CReader& reader);        // a line that starts with "OK"
bool CarrierOnForGood(CReader& reader); // RfOn switched it on; bank operations leave it on
} // namespace metratec
