// The serial line of a reader that the reader object talks to itself (SCEMTEC, HARTING, METRATEC): the port
// opened by COM number at the line rate of the reader's row, and replies read with the port's timed poll()
// read until the reader's own finder says a whole reply is in.
//
// None of these protocols numbers its requests, so a reply is matched to its request by its shape and by
// order, and no wait for a quiet line proves the line in step. The line keeps what it knows:
// - after a whole, checked reply the line must stay quiet for a few character times at its rate plus its
//   adapter's receive latency (platform::StrayQuietMs; bytes already received behind the reply count); more
//   input means the reply taken may not be this request's, so it is rejected;
// - a request that got no complete, checked, matching reply (nothing, cut, garbled, more input behind it, or
//   rejected by the operation) leaves the line owed, and so does input already waiting before a request;
// - before the next request on an owed line, the row's marker request (a version query, whose reply no data
//   reply can be mistaken for) is sent and every reply before the marker's is dropped
//   (platform::Resynchronise, bounded by platform::ResyncBoundMs). When the marker's reply never comes the
//   request is not sent and the line stays owed;
// - the owed state outlives closing the port: the same port opened again is still owed once a reply was
//   ever taken on it; another port starts fresh.
// A reply accepted while the line seemed in step can still be a copy of an earlier one that came before the
// right reply (the reader took a request twice). The first reply after a marker is the right one, as a device
// answers in order; when a later marker shows more replies than were owed, or input goes wrong in any other
// way than silence, the replies accepted since the marker before, but its first, are doubtful
// (StepMarks::doubts), and a reader of many pieces reads them again (CReader::ReadBank).
// A reader may also answer out of order (its host answers a marker at once while its radio still finishes an
// earlier tag operation): then the marker's reply comes first and no marker proves the line. So the line
// also keeps its doubt (platform::LineDoubt), raised by anything that goes wrong on it; while it lasts, and
// for a read during which it was raised, CReader confirms words by their content: a second read of the same
// piece that agrees with the first. The doubt, like the owed state, outlives a disconnect from the same port.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Backend.h"
#include "ComPort.h"
#include "QuietLine.h"

namespace reader {
struct ReplyCut; // ReplyFrames.h
}

// What tells the serial lines of the readers apart besides their framing.
struct SerialLineRow {
    int baud;
    int pauseMs;              // between writing a request and reading its reply
    size_t replyMax;          // bytes of one reply at most
    const char* powerOffText; // logged when the port opened but its settings could not be applied
    // Writes the marker request for the reader at `deviceAddress` asked from `pcAddress` (bus readers) into
    // `out` and returns its length.
    size_t (*markerRequest)(uint8_t deviceAddress, uint8_t pcAddress, std::span<uint8_t> out);
    // The first whole reply in what came, and whether it answers the marker request (ReplyFrames).
    reader::ReplyCut (*firstReply)(std::span<const uint8_t> received, std::span<const uint8_t> marker);
};

class CSerialLine {
public:
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr int kWriteTimeoutMs = 1000;
    // Quiet before the first request on a freshly opened port, as the bus library's serial link waits.
    static constexpr int kShortQuietMs = 20;
    static constexpr size_t kMarkerMax = 32;

    enum class Sent {
        Yes,
        Failed,    // the write failed
        LineBusy,  // input never stopped: nothing was sent
        OutOfStep, // the line was owed and the marker's reply did not come: nothing was sent
        Silent,    // the line was owed and nothing at all came after the marker: nothing was sent
    };

    // Counts that let a caller reading in pieces tell which replies it may trust: `proofs` goes up with
    // every marker answered, `doubts` when a marker showed more replies than were owed, or input came that is
    // no reply to the request (unasked, behind a reply, garbled, rejected), while two or more replies had
    // been accepted since the marker before.
    struct StepMarks {
        unsigned proofs = 0;
        unsigned doubts = 0;
    };

    explicit CSerialLine(const SerialLineRow& row);
    const SerialLineRow& Row() const { return m_row; }

    // COM port `port` at the row's line rate, 8N1 without handshake: the serial port's open result (0 or more
    // open, -2 when the settings could not be applied, other negatives for other failures).
    int Open(int port);
    void Close() { m_port.Close(); }

    // Drops stale input, proves the line in step with `marker` when it is owed, then writes the request and
    // waits the row's pause.
    Sent Send(std::span<const uint8_t> request, std::span<const uint8_t> marker);
    // Sends `marker` and drops every reply until its own has come, whatever the line's state.
    platform::ResyncOutcome Prove(std::span<const uint8_t> marker);
    // Replies dropped by the marker of the last Send; -1 when it sent none.
    int LastResyncDropped() const { return m_lastDropped; }
    // The last request went out right behind a marker's reply: from a reader that answers in order, the
    // reply taken for it was its own.
    bool LastSentBehindMarker() const { return m_lastBehindMarker; }

    // Reads into `buffer` until `complete(received)` finds a whole reply in what has arrived (asked after
    // every read that brings bytes), the row's reply maximum has arrived, the port fails or the read time-out
    // runs out. Returns the count received.
    template <typename Complete> size_t Read(uint8_t* buffer, Complete&& complete) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        size_t received = 0;
        while (received < m_row.replyMax) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            const int n = m_port.Read(reinterpret_cast<char*>(buffer + received), m_row.replyMax - received,
                                      static_cast<int>(left.count()));
            if (n < 0) {
                break;
            }
            received += static_cast<size_t>(n);
            if (n > 0 && complete(received)) {
                break;
            }
        }
        return received;
    }

    // A whole, checked reply came with `behind` bytes received after it: true when nothing more came within
    // the line's quiet window (platform::StrayQuietMs), and the line is in step; false, with the line owed,
    // when the reply may not be this request's.
    bool ReplyTaken(size_t behind);
    // Bytes came but no whole, checked reply among them (cut, garbled, two replies in one): the line is owed.
    void ReplyGarbled();
    // The reply taken was not the one asked for (the operation's check failed): the line is owed.
    void ReplyRejected();
    // Nothing came in time: the reply may still come, after the replies to later requests.
    void ReplyMissed();
    // The line is to be proved in step before its next request.
    void MarkOwed() { m_backlog = platform::LineBacklog::LateReply; }
    StepMarks Marks() const { return m_marks; }
    // Whether words read on the line must be confirmed by their content (see above). Every event the line
    // sees for itself raises it; the reader object raises it for a reply that the reader refused, and for two
    // reads of the same words that disagree.
    platform::LineDoubt& Doubt() { return m_doubt; }
    const platform::LineDoubt& Doubt() const { return m_doubt; }

private:
    platform::ResyncOutcome Resynchronise(std::span<const uint8_t> marker);
    // Replies accepted since the last marker answered with none too many: a doubt when two or more were.
    void CountStepDoubt();

    SerialLineRow m_row;
    platform::ComPort m_port;
    platform::LineBacklog m_backlog = platform::LineBacklog::Unknown;
    int m_portNumber = 0;
    int m_strayQuietMs = platform::kStrayQuietMs; // of the port opened last
    bool m_answered = false;                      // a reply was taken on this port since it was first opened
    bool m_lastTaken = false;                     // the last reply was counted as accepted
    int m_accepted = 0;                           // replies accepted since the last marker answered
    int m_owed = 0; // requests since the last marker answered whose reply was not taken
    int m_lastDropped = -1;
    bool m_heardAny = false;         // bytes came during the last resynchronisation
    bool m_markerLast = false;       // a marker was answered after the last request went out
    bool m_lastBehindMarker = false; // see LastSentBehindMarker
    StepMarks m_marks;
    platform::LineDoubt m_doubt;
    std::vector<uint8_t> m_held; // what came during a resynchronisation, two replies at most
};

// The serial line that a backend keeps as its state: it lives with the reader object, so that what the line
// owes outlives a disconnect.
struct SerialLineState : BackendState {
    explicit SerialLineState(const SerialLineRow& row) : line(row) {}
    CSerialLine line;
    CSerialLine* open = nullptr; // the line while its port is open (CReader::OpenSerialLine)
};

// Whether the byte `distance` places before the end of the `received` bytes of `buffer` is `terminator`: the
// end of a reply whose end byte comes `distance` - 1 bytes before its last.
inline bool EndsWith(const uint8_t* buffer, size_t received, uint8_t terminator, size_t distance) {
    return received >= distance && buffer[received - distance] == terminator;
}
