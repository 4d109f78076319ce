// The library's one link state and its exchange engine: encode a request, send it on the open link, collect
// the reply, check responder and checksum, hand the decoded reply to the command.
//
// Exchanges are serialised by the busy flag only: a second exchange while one runs fails at once with
// QRD_E_BUSY. Commands build their body with RequestBody, call Exchange and read the Reply; failures travel
// as TarnetError and become results at the export (CommandExports.h).
//
// Keeping replies in step. The protocol numbers no request, so no wait proves that a reply is this request's.
// The engine keeps what may still arrive on the link (platform::LineBacklog) and proves the line in step:
// - Owed (LateReply): a request got no complete, checked, matching reply (time-out, cut frame, wrong
//   responder, checksum failure, a doubtful reply, or a reply the command rejected through RejectReply).
//   Before the next request a marker goes to that request's destination: the version request with selector
//   0x00, whose reply (command 0x02) no data command accepts; before a version request, that request itself,
//   so that a marker's reply taken for its reply is a copy of its own. Every frame is dropped until a checked
//   command-0x02 frame from the responder has come and nothing but noise or unasked messages follows it for
//   kStrayQuietMs (a frame right behind shows that the one taken was owed to an earlier marker). After a
//   garbled frame the marker goes out again, at most kAttempts markers in all. Only then is the request
//   sent. A marker whose reply does not come fails the request with QRD_E_NOREPLY, nothing
//   sent, and the line stays owed.
// - Clean: the last reply came whole, checked, and nothing came for kStrayQuietMs right after it. Before the
//   next request the input waiting is looked at without a wait; anything but noise or unasked messages
//   makes the line owed.
// - Unknown (after an open of another link, or a listener ran on a clean line): input is dropped until the
//   line is quiet for the link's CleanQuietMs; input that never stops fails the request with QRD_E_NOREPLY.
// After each whole, checked reply the line must stay quiet for as long as the reply took, at least
// kStrayQuietMs and at most the reply time-out (bytes the link kept after the end byte count as come): a
// frame there may be this request's real reply behind a copy or a late one, which the reader sends one
// working time after the other, so the reply is not used; the line is owed and the same request goes out
// again after a marker, at most kAttempts sends in all. Noise (bytes that start no frame) and whole, checked
// transponder and status messages do not count, unless the request is one whose replies may carry those codes
// (or any code). The owed state belongs to the link's identity (port, host and TCP port, radio), not to one
// open: closing and opening the same one again keeps it; opening another starts afresh. The listener leaves
// it owed.
//
// Markers and quiet prove the line in step only for a reader that answers in order. One whose host processor
// answers a query at once while its radio still finishes a tag operation sends that operation's reply after
// the replies to later requests: the marker's reply comes first and the late one passes for a later reply of
// the same shape. So the engine also keeps the line's doubt (platform::LineDoubt): raised by everything that
// goes wrong on it (a reply missed, refused, garbled, cut or rejected, a frame right behind a reply, input
// waiting before a request on a line in step, frames dropped by a resynchronisation or seen by the listener
// that are no messages), it lasts platform::kDoubtSpellMs from the last such event and belongs to the link's
// identity as the owed state does. While it lasts, the exports confirm the data of a reply by its content
// (RunConfirmedRequest in CommandExports.h): the same request again must bring the same reply.
//
// The listener thread reads unsolicited frames between exchanges into the message queue. It reads the link
// only while busy is clear, and every exchange sets busy and then stops it: StopListener waits for the
// thread's end, so no listener ever touches the link during an exchange. The thread looks at its running
// flag at least every few tens of milliseconds, which bounds that wait well below 300 ms.
//
// The engine and the listener reach the open link through its interface (Link.h) only. Every wait is
// bounded, whatever the peer sends:
// - a reply collection: on a serial line each byte within the reply time-out and at most
//   CSerialLink::kCollectLimit bytes; on TCP the wait of one chunk read (about 10 s); on a radio
//   CRadioLink::kCollectMs;
// - the check after a reply: its quiet (at most a reply time-out), a frame that starts there collected within
//   the reply time-out plus a frame's time at the line rate; messages that keep coming end it after that
//   bound plus kBusyLineLimitMs (300 ms);
// - a resynchronisation: platform::ResyncBoundMs (three reply time-outs, two frames of 255 bytes at the line
//   rate, 300 ms) from the marker's send, after a drop of what is waiting of at most 300 ms;
// - the drop on an unknown line: the busy-line limit of 300 ms;
// - sends: kSendTries tries of the link's send, per request and per marker;
// - at most kAttempts sends of the request, each with its own marker, collection and check.
#pragma once

#include "FrameCodec.h"
#include "Link.h"
#include "MessageQueue.h"
#include "NetLink.h"
#include "QuietLine.h"
#include "RadioLink.h"
#include "SerialLink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace tarnet {

// What QRD_getLinkStatistics reports; written by the exchange engine and the listener.
struct LinkCounters {
    std::atomic<int32_t> resyncs{0};
    std::atomic<int32_t> resyncFailures{0};
    std::atomic<int32_t> droppedReplies{0};
    std::atomic<int32_t> droppedMessages{0};
};

enum LinkKind : int32_t { LINK_NONE = -1, LINK_SERIAL = 0, LINK_RADIO = 1, LINK_NET = 2, LINK_CLOSED = 3 };

// A request body [destination, source, command, data...] in room of its own: building one never allocates.
// Bytes past the room of one frame are not kept; a body that full never fits a frame, so it is refused.
class FrameBody {
public:
    FrameBody(std::initializer_list<uint8_t> head) { append(head); }
    void push_back(uint8_t b) { append(std::span(&b, 1)); }
    void append(std::initializer_list<uint8_t> bytes) { append(std::span(bytes.begin(), bytes.size())); }
    void append(std::span<const uint8_t> bytes) {
        const size_t n = std::min(bytes.size(), m_bytes.size() - m_size);
        std::copy_n(bytes.begin(), n, m_bytes.begin() + static_cast<long>(m_size));
        m_size += n;
    }
    operator std::span<const uint8_t>() const { return std::span(m_bytes).first(m_size); }

private:
    std::array<uint8_t, kMaxFrameLength> m_bytes{};
    size_t m_size = 0;
};

// A request encoded once, before the exchange, in room of its own.
struct EncodedRequest {
    std::array<uint8_t, kMaxFrameLength> frame{};
    size_t length = 0;      // 0: the body does not fit one frame
    bool shortBody = false; // shorter than destination, source and command
    uint8_t destination = 0;
    uint8_t source = 0;
    uint8_t command = 0;
    uint8_t responder = 0;
    Routing routing;
    std::span<const uint8_t> Frame() const { return std::span(frame).first(length); }
};

// A decoded reply: [start, destination, source, command, status, data...], at least 5 bytes, decoded into
// room of its own, so that it stays the command's while later exchanges run.
struct Reply {
    std::array<uint8_t, kMaxFrameLength> room{};
    size_t length = 0;
    std::span<const uint8_t> bytes() const { return std::span(room).first(length); }
    uint8_t Command() const { return room[3]; }
    uint8_t Status() const { return room[4]; }
    // Reply length n: the bytes before the checksum, start byte included.
    size_t Length() const { return length; }
    std::span<const uint8_t> Data() const { return bytes().subspan(5); }
};

class CBusLink {
public:
    static constexpr int kSendTries = 3;
    // Sends of one request: again after a checksum failure or a doubtful reply.
    static constexpr int kAttempts = 3;
    // The listener sleeps this long when no input is waiting.
    static constexpr int kListenerIdleMs = 200;
    // Longest single wait of the listener before it looks at its running flag again.
    static constexpr int kListenerSliceMs = 20;

    CBusLink();
    // Stops the listener first: a host that unloads the library, or ends, while listening must not leave the
    // thread running in the library's code.
    ~CBusLink();

    // Runs one request. `body` is [destination, source, command, data...].
    Reply Exchange(std::span<const uint8_t> body) { return Exchange(Encode(body)); }
    // The request for `body` with the routing set now.
    EncodedRequest Encode(std::span<const uint8_t> body) const;
    Reply Exchange(const EncodedRequest& request);
    // A command found that the reply its exchange returned does not answer its request (code, length, piece):
    // the real reply may still come, so the line owes a reply until a marker proves it in step again, and it
    // is in doubt.
    void RejectReply();
    bool Busy() const { return m_busy.load() != 0; }
    // Whether the line is in doubt: something went wrong on it within platform::kDoubtSpellMs, so that a
    // reply's data count only when a second exchange of the same request brings the same reply.
    bool InDoubt() const { return m_doubt.Doubtful(); }
    // Something went wrong on the line that the engine did not see: its doubt lasts the spell from now.
    void RaiseDoubt() { m_doubt.Raise(); }

    // Starts the listener thread: 0, or QRD_E_LISTENING when a thread is recorded already.
    int32_t StartListener();
    // Clears the running flag, waits for the thread's end, forgets it and empties the queue.
    void StopListener();
    bool ListenerRunning() const { return m_listenerRunning.load() != 0; }
    CMessageQueue& Queue() { return m_queue; }

    // Body head for a command to `address` (low byte) from the host's source address.
    FrameBody RequestBody(int32_t address, uint8_t command) const;
    // Fails with QRD_E_CLOSED when the link is LINK_CLOSED.
    void RequireNotClosed() const;

    // Link control (no exchange, no busy flag).
    int32_t OpenSerial(int32_t port, int32_t baud);
    int32_t CloseSerial() { return m_serial.Close(); }
    int32_t SerialIsOpen() const { return m_serial.IsOpen() ? 1 : 0; }
    int32_t SetSerialBaud(int32_t baud) { return m_serial.SetBaud(baud); }
    int32_t OpenNetwork(const char* host, int32_t port);
    int32_t CloseNetwork() { return m_net.Close(); }
    int32_t SelectRadio(int32_t radio);
    int32_t CloseRadio() { return m_radio.Close(); }
    int32_t AttachedRadios() { return m_radio.Library().AttachedRadios(); }

    // The link state's reply time-out, the only one: each wait of a collection is handed it (or its own
    // wait, on a link that has one).
    int32_t ReplyTimeout() const { return m_replyTimeoutMs; }
    int32_t SetReplyTimeout(int32_t milliseconds);
    uint8_t SourceAddress() const { return m_sourceAddress; }
    void SetSourceAddress(uint8_t address) { m_sourceAddress = address; }
    Routing RoutingSetting() const { return m_routing; }
    void SetRouting(Routing routing) { m_routing = routing; }
    LinkKind Link() const { return m_link; }
    int32_t LastReplyLength() const { return m_replyLength; }
    platform::LineBacklog Backlog() const { return m_backlog.load(); }
    LinkCounters& Counters() { return m_counters; }

private:
    // Which link an owed reply is owed on.
    struct LinkIdentity {
        LinkKind kind = LINK_NONE;
        int32_t number = 0; // TCP port, radio number
        std::string name;   // serial device, host
        bool operator==(const LinkIdentity&) const = default;
    };
    enum class ReplyCheck { Taken, Doubtful, NoReply };
    // The reply time-out as a wait: a negative setting waits not at all.
    int32_t ReplyWaitMs() const { return std::max(0, m_replyTimeoutMs.load()); }
    enum class Strays { None, Frame, Other };

    // Makes the line ready for `request` as the backlog says: drops, looks or resynchronises; fails the
    // request when that cannot be done.
    void PrepareLine(ILink& link, const EncodedRequest& request);
    // Sends the marker and drops every frame until its reply: InStep, or why not.
    platform::ResyncResult Resynchronise(ILink& link, const EncodedRequest& request);
    // Collects, checks and vets the reply to `request` into `reply`.
    ReplyCheck TakeReply(ILink& link, const EncodedRequest& request, Reply& reply);
    // What comes on the line until it has been quiet for `quietMs`, apart from noise and unasked messages
    // (when `command` allows them): None, a whole frame (in m_reader.Frame()), or something else.
    Strays WatchForStrays(int quietMs, uint8_t command, int boundMs);
    bool SendTries(ILink& link, std::span<const uint8_t> frame);
    // Makes `link` (of kind `kind`) the open link, or none with LINK_CLOSED. A link opened anew under the
    // identity on which a reply is owed keeps owing it.
    void Select(LinkKind kind, ILink* link, const LinkIdentity& identity);
    // Before an open: no link is open, and every link but `keep` is closed.
    void CloseAllBut(const ILink& keep);

    void ListenerThread();
    void QueueMessage(std::span<const uint8_t> received);
    void SleepWhileListening(int milliseconds);

    LinkCounters m_counters;
    std::atomic<int32_t> m_replyLength{0};
    LinkKind m_link = LINK_NONE;
    // The open link; none while no link is open. Read by the listener thread too.
    std::atomic<ILink*> m_active{nullptr};
    std::atomic<int32_t> m_replyTimeoutMs{1000};
    // What may still arrive on the open link; written by opens and by the exchange that holds busy.
    std::atomic<platform::LineBacklog> m_backlog{platform::LineBacklog::Unknown};
    // A command rejected the reply of its exchange after busy was cleared: the next exchange owes a reply.
    // Kept apart from m_backlog so that an exchange of another host thread that ends meanwhile cannot
    // overwrite it.
    std::atomic<bool> m_replyRejected{false};
    // Whether the line of the link opened last is in doubt. Raised by the exchanges, the commands and the
    // listener thread; kept across opens of the same link, like m_backlog.
    platform::LineDoubt m_doubt;
    std::mutex m_identityMutex; // opens may come from any host thread
    LinkIdentity m_identity;    // of the link opened last
    CFrameReader m_reader;      // the engine's reads while it proves the line in step
    std::atomic<int32_t> m_busy{0};
    uint8_t m_sourceAddress = 0x11;
    Routing m_routing;
    CSerialLink m_serial;
    CRadioLink m_radio;
    CNetLink m_net;
    CMessageQueue m_queue{&m_counters.droppedMessages};
    std::mutex m_listenerMutex; // guards the thread record: start and stop may come from any host thread
    std::thread m_listenerThread;
    std::atomic<int32_t> m_listenerRunning{0};
    // A listener ran since the last exchange: what it left on the line is unknown.
    std::atomic<bool> m_listenedSinceExchange{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake; // ends the listener's idle sleep at a stop
};

// The link state of this process, created when the library is loaded and destroyed when it is unloaded.
CBusLink& TheBusLink();

} // namespace tarnet
