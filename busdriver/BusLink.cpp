#include "BusLink.h"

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

void FeedPendingInput(FrameCollector& collector, Bytes& pending) {
    size_t used = 0;
    while (used < pending.size() && !collector.Feed(pending[used])) {
        ++used;
    }
    if (used < pending.size()) {
        ++used; // the end byte
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
}

CBusLink::CBusLink() {
    m_radio.Load();
}

CBusLink::~CBusLink() {
    StopListener();
}

CBusLink& TheBusLink() {
    // Destroyed when the library is unloaded or the process ends: the listener stops first, then the link's
    // port, socket and queue are released.
    static CBusLink link;
    return link;
}

// Created when the library is loaded, so that the radio library is loaded then too.
[[maybe_unused]] static CBusLink& g_linkAtLoad = TheBusLink();

Bytes CBusLink::RequestBody(int32_t address, uint8_t command) const {
    return {static_cast<uint8_t>(address), m_sourceAddress, command};
}

void CBusLink::RequireNotClosed() const {
    if (m_link == LINK_CLOSED) {
        Fail(QRD_E_CLOSED);
    }
}

Reply CBusLink::Exchange(std::span<const uint8_t> body) {
    int32_t idle = 0;
    if (!m_busy.compare_exchange_strong(idle, 1)) {
        Fail(QRD_E_BUSY);
    }
    BusyGuard guard(m_busy);
    try {
        StopListener();
        if (m_link == LINK_SERIAL && !m_serial.IsOpen()) {
            Fail(QRD_E_CLOSED);
        }
        if (body.size() < 3) {
            Fail(QRD_E_LINK);
        }
        const Routing routing = m_routing;
        const uint8_t responder = routing.on ? routing.router : body[0];
        const Bytes frame = EncodeFrame(body, routing);
        if (frame.empty()) {
            // The request does not fit one frame: nothing is sent.
            Fail(QRD_E_ARGUMENT);
        }
        for (int attempt = 1;; ++attempt) {
            bool sent = false;
            for (int tries = 0; tries < kSendTries && !sent; ++tries) {
                sent = SendFrame(frame);
            }
            if (!sent) {
                m_backlog = platform::LineBacklog::Unknown;
                Fail(QRD_E_LINK);
            }
            // Until a checked reply is in, the reply to this request may still be on its way.
            m_backlog = platform::LineBacklog::LateReply;
            m_replyLength = 0;
            const Bytes received = CollectFrame();
            if (received.empty() || received.back() != kEndByte) {
                Fail(QRD_E_NOREPLY);
            }
            const size_t preamble = LeadingPreambleCount(received, 2);
            // The responder is checked on the byte as received, before unstuffing.
            if (responder != 0x00 &&
                (received.size() < preamble + 3 || received[preamble + 2] != responder)) {
                Fail(QRD_E_NOREPLY);
            }
            const DecodedReply decoded = DecodeFrame(received, {2, routing.on, Stuffing::On});
            if (decoded.status == DecodeStatus::BadChecksum) {
                if (attempt < kChecksumAttempts) {
                    continue;
                }
                Fail(QRD_E_NOREPLY);
            }
            // Too short to carry command and status: no usable reply.
            if (decoded.status != DecodeStatus::Ok || decoded.reply.size() < 5) {
                Fail(QRD_E_NOREPLY);
            }
            m_replyLength = static_cast<int32_t>(decoded.reply.size());
            m_backlog = platform::LineBacklog::Clean;
            return Reply{decoded.reply};
        }
    } catch (const TarnetError&) {
        throw;
    } catch (...) {
        Fail(QRD_E_LINK);
    }
}

bool CBusLink::ClearStaleInput() {
    // Bytes kept after the end of an earlier frame belong to no reply of this request.
    m_pendingInput.clear();
    const int32_t replyTimeoutMs = m_replyTimeoutMs;
    int quietMs = m_link == LINK_SERIAL ? CSerialLink::kDrainReadTimeoutMs : 0;
    int boundMs = CSerialLink::kBusyLineLimitMs;
    if (m_backlog == platform::LineBacklog::LateReply) {
        quietMs = std::max(0, replyTimeoutMs);
        boundMs = platform::LateReplyBoundMs(quietMs, kMaxFrameLength, m_serial.Baud(),
                                             CSerialLink::kBusyLineLimitMs);
    }
    switch (m_link) {
    case LINK_SERIAL:
        return m_serial.Drain(replyTimeoutMs, quietMs, boundMs);
    case LINK_NET:
        return m_net.DropUntilQuiet(quietMs, boundMs);
    case LINK_RADIO:
        return m_radio.DropUntilQuiet(quietMs, boundMs);
    default:
        return true;
    }
}

bool CBusLink::SendFrame(std::span<const uint8_t> frame) {
    if (!ClearStaleInput()) {
        Fail(QRD_E_NOREPLY); // the line is busy with foreign traffic
    }
    switch (m_link) {
    case LINK_SERIAL:
        return m_serial.Write(frame) == frame.size();
    case LINK_NET:
        return m_net.Send(frame) == frame.size();
    case LINK_RADIO:
        return m_radio.SendData(frame) == 0;
    default:
        return false;
    }
}

Bytes CBusLink::CollectFrame() {
    switch (m_link) {
    case LINK_SERIAL:
        return CollectSerial();
    case LINK_NET:
        return CollectNet();
    case LINK_RADIO:
        return CollectRadio();
    default:
        return {};
    }
}

Bytes CBusLink::CollectSerial(const std::atomic<int32_t>* keepWaiting) {
    FrameCollector collector(FrameCollector::Mode::Restart);
    uint8_t b;
    for (size_t read = 0; read < kSerialCollectLimit && m_serial.ReadByte(b, keepWaiting); ++read) {
        if (collector.Feed(b)) {
            break;
        }
    }
    return collector.Frame();
}

// The whole reply gets the wait of one chunk read, however the peer spreads its bytes: a peer that keeps
// sending without ever ending a frame gives no reply once that wait is over, or at once when the frame has
// grown past its limit.
Bytes CBusLink::CollectNet() {
    FrameCollector collector(FrameCollector::Mode::Stream);
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(CNetLink::kRoundMs) * CNetLink::kChunkWaitRounds;
    Bytes chunk;
    while (!collector.Complete() && !collector.Overflowed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int rounds = static_cast<int>(left.count() / CNetLink::kRoundMs);
        chunk.clear();
        if (rounds <= 0 || m_net.ReadChunk(chunk, rounds) == 0) {
            break;
        }
        for (uint8_t b : chunk) {
            if (collector.Feed(b)) {
                break; // bytes after the end byte are dropped
            }
        }
    }
    return collector.Frame();
}

Bytes CBusLink::CollectRadio(const std::atomic<int32_t>* keepWaiting) {
    FrameCollector collector(FrameCollector::Mode::Stream);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRadioCollectMs);
    while (!collector.Complete() && Clock::now() < deadline && (keepWaiting == nullptr || *keepWaiting)) {
        if (m_pendingInput.empty()) {
            uint32_t waiting = 0;
            if (m_radio.NewDataAvailable(waiting) != 0 || waiting == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // A library that announces absurd amounts is read in frame-sized bites.
            waiting = std::min<uint32_t>(waiting, 65536);
            m_pendingInput.resize(waiting);
            if (m_radio.ReceiveData(m_pendingInput.data(), waiting) != 0) {
                m_pendingInput.clear();
                continue;
            }
        }
        FeedPendingInput(collector, m_pendingInput);
    }
    return collector.Frame();
}

void CBusLink::CloseSocketForOpen() {
    m_net.Close();
}

int32_t CBusLink::OpenSerial(int32_t port, int32_t baud) {
    m_serial.Close();
    m_link = LINK_CLOSED;
    m_radio.CloseRadio();
    CloseSocketForOpen();
    if (m_serial.Open(port, baud) != 1) {
        return 0;
    }
    m_link = LINK_SERIAL;
    m_backlog = platform::LineBacklog::Unknown;
    return 1;
}

int32_t CBusLink::OpenNetwork(const char* host, int32_t port) {
    m_radio.CloseRadio();
    m_link = LINK_CLOSED;
    m_serial.Close();
    if (m_net.Connect(host, port) != 1) {
        return 0;
    }
    m_link = LINK_NET;
    m_backlog = platform::LineBacklog::Unknown;
    return 1;
}

int32_t CBusLink::SelectRadio(int32_t radio) {
    m_link = LINK_CLOSED;
    m_serial.Close();
    CloseSocketForOpen();
    if (m_radio.SelRadio(radio) != 0) {
        return 0;
    }
    m_link = LINK_RADIO;
    m_backlog = platform::LineBacklog::Unknown;
    return 1;
}

int32_t CBusLink::CloseRadio() {
    return m_radio.CloseRadio() == 0 ? 1 : 0;
}

int32_t CBusLink::SetReplyTimeout(int32_t milliseconds) {
    m_replyTimeoutMs = milliseconds;
    return m_serial.SetReplyTimeout(milliseconds);
}

} // namespace tarnet
