#include "BusLink.h"

#include "ProcessEnd.h"
#include "Tarnet.h"
#include "TarnetError.h"

#include <algorithm>
#include <chrono>

namespace tarnet {

namespace {

using Clock = std::chrono::steady_clock;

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
    EncodedRequest request;
    request.shortBody = body.size() < 3;
    request.routing = m_routing;
    request.responder = request.routing.on ? request.routing.router : request.shortBody ? 0 : body[0];
    request.length = EncodeFrameInto(body, request.frame, request.routing);
    return request;
}

Reply CBusLink::Exchange(const EncodedRequest& request) {
    int32_t idle = 0;
    if (!m_busy.compare_exchange_strong(idle, 1)) {
        Fail(QRD_E_BUSY);
    }
    BusyGuard guard(m_busy);
    try {
        StopListener();
        // The listener may have stopped inside a frame whose rest is still on its way. A reply missed before
        // it ran may still come too: the listener need not have seen it, so that wait is kept.
        if (m_listenedSinceExchange.exchange(false) && m_backlog != platform::LineBacklog::LateReply) {
            m_backlog = platform::LineBacklog::Unknown;
        }
        ILink* const link = m_active.load();
        if (link != nullptr && link->PortClosed()) {
            Fail(QRD_E_CLOSED);
        }
        if (request.shortBody) {
            Fail(QRD_E_LINK);
        }
        const Routing routing = request.routing;
        const uint8_t responder = request.responder;
        const std::span<const uint8_t> frame = request.Frame();
        if (frame.empty()) {
            // The request does not fit one frame: nothing is sent.
            Fail(QRD_E_ARGUMENT);
        }
        for (int attempt = 1;; ++attempt) {
            bool sent = false;
            for (int tries = 0; tries < kSendTries && !sent; ++tries) {
                sent = SendFrame(link, frame);
            }
            if (!sent) {
                m_backlog = platform::LineBacklog::Unknown;
                Fail(QRD_E_LINK);
            }
            // Until a checked reply is in, the reply to this request may still be on its way.
            m_backlog = platform::LineBacklog::LateReply;
            m_replyLength = 0;
            const std::span<const uint8_t> received = link->CollectReply();
            if (received.empty() || received.back() != kEndByte) {
                Fail(QRD_E_NOREPLY);
            }
            const size_t preamble = LeadingPreambleCount(received, 2);
            // The responder is checked on the byte as received, before unstuffing.
            if (responder != 0x00 &&
                (received.size() < preamble + 3 || received[preamble + 2] != responder)) {
                Fail(QRD_E_NOREPLY);
            }
            Reply reply;
            const DecodedLength decoded =
                DecodeFrameInto(received, reply.room, {2, routing.on, Stuffing::On});
            if (decoded.status == DecodeStatus::BadChecksum) {
                if (attempt < kChecksumAttempts) {
                    continue;
                }
                Fail(QRD_E_NOREPLY);
            }
            // Too short to carry command and status: no usable reply.
            if (decoded.status != DecodeStatus::Ok || decoded.length < 5) {
                Fail(QRD_E_NOREPLY);
            }
            reply.length = decoded.length;
            m_replyLength = static_cast<int32_t>(decoded.length);
            m_backlog = platform::LineBacklog::Clean;
            return reply;
        }
    } catch (const TarnetError&) {
        throw;
    } catch (...) {
        Fail(QRD_E_LINK);
    }
}

void CBusLink::RejectReply() {
    m_backlog = platform::LineBacklog::LateReply;
}

bool CBusLink::ClearStaleInput(ILink& link) {
    // Bytes kept after the end of an earlier frame belong to no reply of this request.
    link.ForgetPendingInput();
    const int32_t replyTimeoutMs = m_replyTimeoutMs;
    QuietWait wait{link.CleanQuietMs(), platform::kBusyLineLimitMs};
    // Even after a whole, checked reply the line gets its short wait for quiet: a reader that sends a reply
    // twice has the copy on its way, and the copy of a block read looks like the reply to the next one.
    if (m_backlog == platform::LineBacklog::LateReply) {
        wait.quietMs = std::max(0, replyTimeoutMs);
        wait.boundMs = platform::LateReplyBoundMs(wait.quietMs, kMaxFrameLength, link.LineBaud(),
                                                  platform::kBusyLineLimitMs);
    }
    return link.DropStaleInput(wait, replyTimeoutMs);
}

bool CBusLink::SendFrame(ILink* link, std::span<const uint8_t> frame) {
    if (link == nullptr) {
        return false;
    }
    if (!ClearStaleInput(*link)) {
        Fail(QRD_E_NOREPLY); // the line is busy with foreign traffic
    }
    return link->Send(frame);
}

void CBusLink::Select(LinkKind kind, ILink* link) {
    m_link = kind;
    m_active = link;
    if (link != nullptr) {
        m_backlog = platform::LineBacklog::Unknown;
    }
}

void CBusLink::CloseAllBut(const ILink& keep) {
    Select(LINK_CLOSED, nullptr);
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
    Select(LINK_SERIAL, &m_serial);
    return 1;
}

int32_t CBusLink::OpenNetwork(const char* host, int32_t port) {
    CloseAllBut(m_net);
    if (m_net.Connect(host, port) != 1) {
        return 0;
    }
    Select(LINK_NET, &m_net);
    return 1;
}

int32_t CBusLink::SelectRadio(int32_t radio) {
    CloseAllBut(m_radio);
    if (m_radio.Library().SelRadio(radio) != 0) {
        return 0;
    }
    Select(LINK_RADIO, &m_radio);
    return 1;
}

int32_t CBusLink::SetReplyTimeout(int32_t milliseconds) {
    m_replyTimeoutMs = milliseconds;
    return m_serial.SetReplyTimeout(milliseconds);
}

} // namespace tarnet
