// Finding the replies of the reader's own serial links in the bytes received, and checking them before a byte
// of them is used. Pure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "FrameCodec.h"

namespace reader {

// What a HARTING reply must carry to answer a request: it goes to this PC, comes from the reader asked (any
// reader when the request was a broadcast to 0x00), and carries a reply code that the request's command may
// bring.
struct BusReplyMatch {
    uint8_t pcAddress;
    uint8_t readerAddress;
    uint8_t requestCommand;
};

// Whether a reply with command `reply` answers a request with command `request`: the request's own code, a
// transponder reply (0x41) to a block read or a trigger, a status message (0x0D) to a trigger; any code
// answers a reset.
bool ReplyCodeAnswers(uint8_t request, uint8_t reply);

// Finds a HARTING reply in bytes as they arrive. A reply is complete at a 0xFE where its CRC-16 holds over
// the bytes from its start byte as received or after undoing byte stuffing; an inner 0xFE whose checksum does
// not hold is read past. A checked frame that does not answer the request (another reader, another PC,
// another command) is passed over: the reply may still follow it.
class BusReplyScanner {
public:
    explicit BusReplyScanner(BusReplyMatch match) : m_match(match) {}

    // Looks at what arrived since the last call (`received` holds everything so far); true once the reply is
    // among it.
    bool Scan(std::span<const uint8_t> received);
    bool Found() const { return m_found; }
    // A checked frame that answered something else came.
    bool SawOtherFrame() const { return m_sawOther; }
    // Bytes from the first one received up to the end byte of the reply; 0 until it is found.
    size_t End() const { return m_end; }
    // The reply as its checksum held: [start, destination, source, command, status, data...].
    const tarnet::Bytes& Reply() const { return m_reply; }

private:
    bool TryFrameEndingAt(std::span<const uint8_t> received, size_t end);
    bool Answers(const tarnet::Bytes& reply) const;

    BusReplyMatch m_match;
    size_t m_scanned = 0; // end bytes before this position have been tried
    size_t m_from = 0;    // a reply starts at or after this position (past frames passed over)
    bool m_found = false;
    bool m_sawOther = false;
    size_t m_end = 0;
    tarnet::Bytes m_reply;
};

// Where a reply lies in the bytes received; length 0 when there is none.
struct ReplySpan {
    size_t start = 0;
    size_t length = 0;
};

// The SCEMTEC reply that ends where the received bytes end: ACK or NAK, STX, text, ETX and the block check
// byte, which is STX XOR the text XOR ETX as in a request. Bytes before it (line noise) are passed over.
ReplySpan FindScemtecReply(std::span<const uint8_t> received);

// The first SCEMTEC reply in what a read brought. A reply's text holds no ETX, so the first ETX with a byte
// behind it ends the first reply: `end` is the count of bytes up to there (0 while none has come), and the
// bytes behind it came after that reply, which may then answer an earlier request. `reply` is where the
// checked reply lies within the first `end` bytes; its length is 0 when the check byte fails, or when the
// start of another reply (ACK or NAK, then STX) comes before it: a reply cut off, owed to an earlier request.
// Line noise before the reply is passed over.
struct ScemtecCut {
    ReplySpan reply;
    size_t end = 0;
};
ScemtecCut CutFirstScemtecReply(std::span<const uint8_t> received);

// A METRATEC reply: exactly one line, ended by its CR.
bool IsWholeMetratecLine(std::span<const uint8_t> received);

// The first whole reply in bytes read while a line is brought back in step, the bytes before it included: its
// length (0 while none is whole) and whether it is the whole, checked reply to `marker`, the request sent to
// prove the line in step. One finder per reader's framing, named in its SerialLineRow.
struct ReplyCut {
    size_t length = 0;
    bool marker = false;
};
// SCEMTEC: up to ETX and the block check byte; the marker is the version request "1001", whose checked
// reply names the reader ("SIHX"), which no reply of hex data does.
ReplyCut FirstScemtecReply(std::span<const uint8_t> received, std::span<const uint8_t> marker);
// METRATEC: up to the first CR; the marker is "REV", whose line names the reader ("DESKID_UHF").
ReplyCut FirstMetratecReply(std::span<const uint8_t> received, std::span<const uint8_t> marker);
// HARTING: up to the first end byte that closes a frame whose checksum holds; the marker is the version
// request (body 02 to the reader and from the PC of `marker`), answered with the reply code 0x02.
ReplyCut FirstHartingReply(std::span<const uint8_t> received, std::span<const uint8_t> marker);

} // namespace reader
