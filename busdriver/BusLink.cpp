#include "BusLink.h"

#include "CommandCodes.h"
#include "ProcessEnd.h"
#include "ReplyRecords.h"
#include "Tarnet.h"
#include "TarnetError.h"

#include <algorithm>
#include <chrono>

namespace tarnet {

namespace {

using Clock = std::chrono::steady_clock;
using platform::LineBacklog;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

EncodedRequest EncodeRequest(std::span<const uint8_t> body, Routing routing) {
    EncodedRequest request;
    request.shortBody = body.size() < 3;
    request.routing = routing;
    if (!request.shortBody) {
        request.destination = body[0];
        request.source = body[1];
        request.command = body[2];
    }
    request.responder = routing.on ? routing.router : request.destination;
    request.length = EncodeFrameInto(body, request.frame, routing);
    return request;
}

// Requests whose replies may carry the codes of the messages a reader sends on its own (or any code at all),
// so that a message around one may be its real reply. A poll is not among them: its answer is a message the
// reader had waiting, and one that crosses it is as good.
bool RepliesLikeMessages(uint8_t command) {
    switch (command) {
    case kCmdReset:
    case kCmdActive:
    case kCmdConfiguration:
    case kCmdStatusMessage:
    case kCmdInventory:
    case kCmdReadBlock:
    case kCmdTrigger:
        return true;
    default:
        return false;
    }
}

// A whole, checked transponder or status message that a reader in message mode sent on its own, seen around
// the reply to `command`.
bool IsUnaskedMessage(std::span<const uint8_t> frame, uint8_t command) {
    if (RepliesLikeMessages(command) || frame.empty() || frame.back() != kEndByte) {
        return false;
    }
    std::array<uint8_t, kMaxFrameLength> room;
    const DecodedLength decoded = DecodeFrameInto(frame, room, {kAllPreamble, false, Stuffing::On});
    return decoded.status == DecodeStatus::Ok && decoded.length >= 5 && IsMessageCommand(room[3]);
}

enum class FrameCheck { Ok, NotAFrame, WrongResponder, BadChecksum };

// A received frame checked as the reply to `request`: whole, from its responder, its checksum right, and
// long enough for command and status. Decoded into `reply` when Ok.
FrameCheck CheckFrame(std::span<const uint8_t> received, const EncodedRequest& request, Reply& reply) {
    if (received.empty() || received.back() != kEndByte) {
        return FrameCheck::NotAFrame;
    }
    const size_t preamble = LeadingPreambleCount(received, 2);
    // The responder is checked on the byte as received, before unstuffing.
    if (request.responder != 0x00 &&
        (received.size() < preamble + 3 || received[preamble + 2] != request.responder)) {
        return FrameCheck::WrongResponder;
    }
    const DecodedLength decoded =
        DecodeFrameInto(received, reply.room, {2, request.routing.on, Stuffing::On});
    if (decoded.status == DecodeStatus::BadChecksum) {
        return FrameCheck::BadChecksum;
    }
    // Too short to carry command and status: no usable reply.
    if (decoded.status != DecodeStatus::Ok || decoded.length < 5) {
        return FrameCheck::NotAFrame;
    }
    reply.length = decoded.length;
    return FrameCheck::Ok;
}

// Bound of the look at the line after a reply: the quiet asked, a frame that starts at its end collected
// within a reply time-out and its time at the line rate, and the busy-line limit for messages that keep
// coming.
int StrayBoundMs(int quietMs, int32_t replyTimeoutMs, int32_t baud) {
    return platform::LateReplyBoundMs(quietMs + replyTimeoutMs, kMaxFrameLength, baud,
                                      platform::kBusyLineLimitMs);
}

// Clears busy on every way out of an exchange.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<int32_t>& busy) : m_busy(busy) {}
    ~BusyGuard() { m_busy.store(0); }

private:
    std::atomic<int32_t>& m_busy;
};

} // namespace

CBusLink::CBusLink() {
    m_radio.Library().Load();
}

CBusLink::~CBusLink() {
    StopListener();
}

CBusLink& TheBusLink() {
    // Destroyed when the library is unloaded or the process ends: the listener stops first, then the link's
    // port, socket and queue are released. At the end of a Windows process the listener is gone already and
    // may have left its locks held: the system releases everything then.
    struct Holder {
        CBusLink* link = new CBusLink;
        ~Holder() {
            if (!platform::ProcessEnding()) {
                delete link;
            }
        }
    };
    static Holder holder;
    return *holder.link;
}

// Created when the library is loaded, so that the radio library is loaded then too.
[[maybe_unused]] static CBusLink& g_linkAtLoad = TheBusLink();

FrameBody CBusLink::RequestBody(int32_t address, uint8_t command) const {
    return {static_cast<uint8_t>(address), m_sourceAddress, command};
}

void CBusLink::RequireNotClosed() const {
    if (m_link == LINK_CLOSED) {
        Fail(QRD_E_CLOSED);
    }
}

EncodedRequest CBusLink::Encode(std::span<const uint8_t> body) const {
    return EncodeRequest(body, m_routing);
}

Reply CBusLink::Exchange(const EncodedRequest& request) {
    int32_t idle = 0;
    if (!m_busy.compare_exchange_strong(idle, 1)) {
        Fail(QRD_E_BUSY);
    }
    BusyGuard guard(m_busy);
    try {
        StopListener();
        // The listener may have stopped inside a frame whose rest is still on its way. A reply owed before it
        // ran stays owed: the listener need not have seen it.
        if (m_listenedSinceExchange.exchange(false)) {
            LineBacklog clean = LineBacklog::Clean;
            m_backlog.compare_exchange_strong(clean, LineBacklog::Unknown);
        }
        if (m_replyRejected.exchange(false)) {
            m_backlog = LineBacklog::LateReply;
        }
        ILink* const link = m_active.load();
        if (link != nullptr && link->PortClosed()) {
            Fail(QRD_E_CLOSED);
        }
        if (request.shortBody) {
            Fail(QRD_E_LINK);
        }
        if (request.Frame().empty()) {
            // The request does not fit one frame: nothing is sent.
            Fail(QRD_E_ARGUMENT);
        }
        if (link == nullptr) {
            Fail(QRD_E_LINK); // no link to send on: every try fails
        }
        for (int attempt = 1;; ++attempt) {
            PrepareLine(*link, request);
            if (!SendTries(*link, request.Frame())) {
                // Nothing of this request is owed; what the line owed before stays owed. Part of the frame
                // may have gone out.
                LineBacklog clean = LineBacklog::Clean;
                m_backlog.compare_exchange_strong(clean, LineBacklog::Unknown);
                m_doubt.Raise();
                Fail(QRD_E_LINK);
            }
            // Until a checked reply is in, the reply to this request may still be on its way.
            m_backlog = LineBacklog::LateReply;
            m_replyLength = 0;
            Reply reply;
            switch (TakeReply(*link, request, reply)) {
            case ReplyCheck::Taken:
                m_replyLength = static_cast<int32_t>(reply.length);
                m_backlog = LineBacklog::Clean;
                return reply;
            case ReplyCheck::Doubtful:
                m_doubt.Raise();
                if (attempt < kAttempts) {
                    continue; // the line is owed: the next send follows a marker
                }
                Fail(QRD_E_NOREPLY);
            case ReplyCheck::NoReply:
                m_doubt.Raise();
                Fail(QRD_E_NOREPLY);
            }
        }
    } catch (const TarnetError&) {
        throw;
    } catch (...) {
        Fail(QRD_E_LINK);
    }
}

void CBusLink::RejectReply() {
    m_replyRejected = true;
    m_doubt.Raise();
    ++m_counters.droppedReplies;
}

void CBusLink::PrepareLine(ILink& link, const EncodedRequest& request) {
    const int32_t replyTimeoutMs = ReplyWaitMs();
    switch (m_backlog.load()) {
    case LineBacklog::Unknown:
        // Bytes kept after the end of an earlier frame belong to no reply of this request.
        link.ForgetPendingInput();
        if (!link.DropStaleInput({link.CleanQuietMs(), platform::kBusyLineLimitMs})) {
            m_doubt.Raise();
            Fail(QRD_E_NOREPLY); // the line is busy with foreign traffic
        }
        return;
    case LineBacklog::Clean:
        m_reader.Attach(link);
        if (WatchForStrays(0, request.command, StrayBoundMs(0, replyTimeoutMs, link.LineBaud())) ==
            Strays::None) {
            return;
        }
        // Something came unasked on a line in step: an earlier reply was not what it seemed.
        ++m_counters.droppedReplies;
        m_backlog = LineBacklog::LateReply;
        m_doubt.Raise();
        [[fallthrough]];
    case LineBacklog::LateReply:
        switch (Resynchronise(link, request)) {
        case platform::ResyncResult::InStep:
            m_backlog = LineBacklog::Clean;
            return;
        case platform::ResyncResult::SendFailed:
            m_doubt.Raise();
            Fail(QRD_E_LINK);
        default:
            m_doubt.Raise();
            Fail(QRD_E_NOREPLY);
        }
    }
}

platform::ResyncResult CBusLink::Resynchronise(ILink& link, const EncodedRequest& request) {
    ++m_counters.resyncs;
    const int32_t replyTimeoutMs = ReplyWaitMs();
    // The version request with selector 0x00, whose reply no data command takes. A version request is its
    // own marker: the reply of another marker could pass for its reply, one of its own is a copy of it.
    const uint8_t markerBody[] = {request.destination, request.source, kCmdVersion, 0x00};
    const EncodedRequest marker =
        request.command == kCmdVersion ? request : EncodeRequest(markerBody, request.routing);
    // What waits now came before the marker: it cannot be the marker's reply.
    link.ForgetPendingInput();
    link.DropStaleInput({0, platform::kBusyLineLimitMs});
    m_reader.Attach(link);
    const int boundMs =
        platform::ResyncBoundMs(replyTimeoutMs, kMaxFrameLength, link.LineBaud(), platform::kBusyLineLimitMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    int droppedBehind = 0;
    int markersAgain = 0;
    const auto isMarkerReply = [&] {
        Reply scratch;
        const FrameCheck check = CheckFrame(m_reader.Frame(), marker, scratch);
        // A garbled frame may have been the marker's reply: another marker goes out, and its reply is
        // awaited.
        if (check == FrameCheck::BadChecksum && markersAgain < kAttempts - 1) {
            ++markersAgain;
            SendTries(link, marker.Frame());
        }
        return check == FrameCheck::Ok && scratch.Command() == kCmdVersion;
    };
    const auto readOne = [&](int waitMs) {
        switch (m_reader.NextFrame(waitMs)) {
        case CFrameReader::Got::Nothing:
            return platform::MarkerSeen::Nothing;
        case CFrameReader::Got::LineFailed:
            return platform::MarkerSeen::LineFailed;
        case CFrameReader::Got::Frame:
            break;
        }
        if (!isMarkerReply()) {
            return platform::MarkerSeen::Other;
        }
        // A version reply may be owed to an earlier marker (or a version request that got no reply): then the
        // marker's own comes right behind it and takes its place.
        for (;;) {
            const int leftMs = MsUntil(deadline);
            switch (WatchForStrays(platform::kStrayQuietMs, kCmdVersion, leftMs)) {
            case Strays::None:
                return platform::MarkerSeen::Marker;
            case Strays::Frame:
                if (isMarkerReply()) {
                    ++droppedBehind;
                    continue;
                }
                [[fallthrough]];
            case Strays::Other:
                return platform::MarkerSeen::Other;
            }
        }
    };
    const platform::ResyncOutcome outcome =
        platform::Resynchronise([&] { return SendTries(link, marker.Frame()); }, readOne, boundMs);
    m_counters.droppedReplies += outcome.dropped + droppedBehind;
    if (outcome.dropped + droppedBehind > 0) {
        m_doubt.Raise(); // replies were owed: one of them may still come after the marker's
    }
    if (outcome.result != platform::ResyncResult::InStep) {
        ++m_counters.resyncFailures;
    }
    return outcome.result;
}

CBusLink::ReplyCheck CBusLink::TakeReply(ILink& link, const EncodedRequest& request, Reply& reply) {
    // A message that a reader in message mode sent just before the reply is taken as the reply, as the
    // protocol has it: the command rejects its code, and the reply right behind it makes it doubtful here.
    const int32_t replyTimeoutMs = ReplyWaitMs();
    const auto sent = Clock::now();
    switch (CheckFrame(link.CollectReply(replyTimeoutMs), request, reply)) {
    case FrameCheck::Ok:
        break;
    case FrameCheck::BadChecksum:
        return ReplyCheck::Doubtful;
    default:
        return ReplyCheck::NoReply;
    }
    // A frame right behind the reply may be this request's own, behind a copy or a late reply of an earlier
    // one: the reply is not used. The reader answers this request one working time after it sent the other
    // reply, and a reply that was not this request's came late: so the line must stay quiet as long as the
    // reply took, at least kStrayQuietMs and at most a reply time-out.
    const int tookMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
    const int quietMs = std::max(platform::kStrayQuietMs, std::min<int>(tookMs, replyTimeoutMs));
    m_reader.Attach(link);
    if (WatchForStrays(quietMs, request.command, StrayBoundMs(quietMs, replyTimeoutMs, link.LineBaud())) !=
        Strays::None) {
        ++m_counters.droppedReplies;
        return ReplyCheck::Doubtful;
    }
    return ReplyCheck::Taken;
}

CBusLink::Strays CBusLink::WatchForStrays(int quietMs, uint8_t command, int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(boundMs, 0));
    const int32_t replyTimeoutMs = ReplyWaitMs();
    for (;;) {
        if (!m_reader.FrameStartsWithin(std::min(quietMs, MsUntil(deadline)))) {
            return Strays::None;
        }
        // The whole frame, within a reply time-out, unless the bound ends first.
        if (m_reader.NextFrame(std::min<int>(replyTimeoutMs, MsUntil(deadline))) !=
            CFrameReader::Got::Frame) {
            return Strays::Other;
        }
        if (!IsUnaskedMessage(m_reader.Frame(), command)) {
            return Strays::Frame;
        }
        if (MsUntil(deadline) == 0) {
            return Strays::Other; // messages that never stop
        }
    }
}

bool CBusLink::SendTries(ILink& link, std::span<const uint8_t> frame) {
    for (int tries = 0; tries < kSendTries; ++tries) {
        if (link.Send(frame)) {
            return true;
        }
    }
    return false;
}

void CBusLink::Select(LinkKind kind, ILink* link, const LinkIdentity& identity) {
    m_link = kind;
    m_active = link;
    if (link == nullptr) {
        return;
    }
    std::lock_guard hold(m_identityMutex);
    if (m_replyRejected.exchange(false)) {
        m_backlog = LineBacklog::LateReply;
    }
    // A reply owed on this very link may still come, and its doubt stays; any other link starts unknown, and
    // owes nothing of what went wrong on the last one.
    if (!(identity == m_identity && m_backlog.load() == LineBacklog::LateReply)) {
        m_backlog = LineBacklog::Unknown;
    }
    if (!(identity == m_identity)) {
        m_doubt.Clear();
    }
    m_identity = identity;
}

void CBusLink::CloseAllBut(const ILink& keep) {
    Select(LINK_CLOSED, nullptr, {});
    for (ILink* link :
         {static_cast<ILink*>(&m_serial), static_cast<ILink*>(&m_radio), static_cast<ILink*>(&m_net)}) {
        if (link != &keep) {
            link->Close();
        }
    }
}

int32_t CBusLink::OpenSerial(int32_t port, int32_t baud) {
    // An open port is opened anew with the settings asked for.
    m_serial.Close();
    CloseAllBut(m_serial);
    if (m_serial.Open(port, baud) != 1) {
        return 0;
    }
    Select(LINK_SERIAL, &m_serial, {LINK_SERIAL, port, m_serial.Device()});
    return 1;
}

int32_t CBusLink::OpenNetwork(const char* host, int32_t port) {
    CloseAllBut(m_net);
    if (m_net.Connect(host, port) != 1) {
        return 0;
    }
    Select(LINK_NET, &m_net, {LINK_NET, port, host});
    return 1;
}

int32_t CBusLink::SelectRadio(int32_t radio) {
    CloseAllBut(m_radio);
    if (m_radio.Library().SelRadio(radio) != 0) {
        return 0;
    }
    Select(LINK_RADIO, &m_radio, {LINK_RADIO, radio, {}});
    return 1;
}

int32_t CBusLink::SetReplyTimeout(int32_t milliseconds) {
    m_replyTimeoutMs = milliseconds;
    return m_serial.ReplyTimeoutSet();
}

} // namespace tarnet
