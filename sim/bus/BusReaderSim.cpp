// The simulated bus reader's port and fault machinery: endpoints, frame collection, pacing, scripted and
// injected faults, the request log. The answers to the commands are in BusReaderCommands.cpp.
#include "BusReaderSim.h"

#include "CommandCodes.h"
#include "FrameCodec.h"
#include "TrafficRecord.h"

#include <algorithm>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr size_t kRawLimit = 4096;

int BaudOfSpeed(speed_t speed) {
    static constexpr std::pair<speed_t, int> kSpeeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
        {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}};
    for (const auto& [constant, baud] : kSpeeds) {
        if (constant == speed) {
            return baud;
        }
    }
    return 0;
}

} // namespace

// One endpoint's side of the protocol: frame collection, answers, unsolicited output.
class BusReaderSim::Port : public DeviceHandler {
public:
    Port(BusReaderSim& sim, BusFraming framing, bool onPty)
        : m_sim(sim), m_framing(framing), m_onPty(onPty) {}

    void OnBytes(std::span<const uint8_t> bytes, DeviceOutput& out) override {
        for (uint8_t b : bytes) {
            if (m_raw.size() >= kRawLimit) {
                m_raw.erase(m_raw.begin(), m_raw.begin() + kRawLimit / 2);
            }
            m_raw.push_back(b);
            if (b == tarnet::kEndByte) {
                TakeFrame(out);
            }
        }
    }

    void OnTick(DeviceOutput& out) override {
        m_sim.m_lineFaults.SendDue(out);
        BusBytes pending;
        {
            std::lock_guard lock(m_outMutex);
            pending.swap(m_outgoing);
        }
        if (!pending.empty()) {
            out.Write(pending);
        }
        SendDueMessage(out);
        if (m_sim.ChatterOn()) {
            static constexpr uint8_t kForeign = 0x55;
            out.Write(std::span(&kForeign, 1));
            m_sim.NoteChatterByte();
        }
    }

    void OnPeerChanged() override { m_raw.clear(); }

    void Queue(const BusBytes& wire) {
        std::lock_guard lock(m_outMutex);
        m_outgoing.insert(m_outgoing.end(), wire.begin(), wire.end());
    }

private:
    // Replies go out from OnBytes on this same thread, so a message sent here always falls between frames.
    void SendDueMessage(DeviceOutput& out) {
        const auto every = m_sim.m_options.messageEvery;
        if (every.count() <= 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextMessage) {
            return;
        }
        out.Write(m_sim.MessageFrame());
        m_nextMessage = now + every;
    }

    // The body of the frame that ends with the last byte of m_raw, if there is one.
    std::optional<BusBytes> FindBody() {
        if (m_framing == BusFraming::Tarnet) {
            // A start byte restarts a frame; stuffing keeps both out of the inside.
            const auto start = std::find_if(m_raw.rbegin(), m_raw.rend(), tarnet::IsStartByte);
            if (start == m_raw.rend()) {
                return BusBytes{};
            }
            const size_t s = static_cast<size_t>(m_raw.rend() - start) - 1;
            const auto decoded = tarnet::DecodeFrame(std::span(m_raw).subspan(s));
            if (decoded.status != tarnet::DecodeStatus::Ok) {
                return BusBytes{};
            }
            return BusBytes(decoded.reply.begin() + 1, decoded.reply.end());
        }
        // Without stuffing 0xFD and 0xFE may stand inside a frame: the frame is the one whose checksum fits.
        const size_t end = m_raw.size() - 1;
        for (size_t s = 0; s + 6 <= end; ++s) {
            if (m_raw[s] != tarnet::kStartByte) {
                continue;
            }
            const auto crc = tarnet::Crc16(std::span(m_raw).subspan(s, end - 2 - s));
            if (crc.lo == m_raw[end - 2] && crc.hi == m_raw[end - 1]) {
                return BusBytes(m_raw.begin() + static_cast<long>(s) + 1, m_raw.end() - 3);
            }
        }
        return std::nullopt; // the 0xFE was data: keep collecting
    }

    void TakeFrame(DeviceOutput& out) {
        const auto body = FindBody();
        if (!body) {
            return;
        }
        BusRequest request{m_raw, *body, m_onPty ? m_sim.LineBaud() : 0};
        m_raw.clear();
        if (request.body.size() < 3) {
            return;
        }
        const auto delivery = m_sim.Answer(request);
        if (!delivery) {
            return;
        }
        Deliver(*delivery, out);
    }

    void Deliver(const Delivery& delivery, DeviceOutput& out) {
        const BusBytes& wire = delivery.wire;
        if (!delivery.fault) {
            m_sim.m_lineFaults.Deliver(wire, out);
            return;
        }
        const BusFault& fault = *delivery.fault;
        switch (fault.kind) {
        case BusFaultKind::Late:
            if (out.Pause(fault.delay)) {
                out.Write(wire);
            }
            break;
        case BusFaultKind::InPieces: {
            const size_t third = std::max<size_t>(1, wire.size() / 3);
            for (size_t at = 0; at < wire.size(); at += third) {
                if (at > 0 && !out.Pause(fault.delay)) {
                    return;
                }
                out.Write(std::span(wire).subspan(at, std::min(third, wire.size() - at)));
            }
            break;
        }
        case BusFaultKind::LeadingJunk:
            out.Write(fault.junk);
            out.Write(wire);
            break;
        case BusFaultKind::ReplaceWith:
            out.Write(fault.junk);
            break;
        default:
            out.Write(wire);
        }
    }

    BusReaderSim& m_sim;
    BusFraming m_framing;
    bool m_onPty;
    BusBytes m_raw; // bytes since the end of the previous frame
    std::chrono::steady_clock::time_point m_nextMessage{};
    std::mutex m_outMutex;
    BusBytes m_outgoing;
};

BusReaderSim::BusReaderSim(SimTag& tag, BusReaderOptions options)
    : m_tag(tag), m_options(options), m_fileBlocks(kFileBlocks, BusBytes(kFileBlockSize, 0x00)) {
    m_state.address = options.address;
    m_lineFaults.Set(options.lineFaults);
}

BusReaderSim::~BusReaderSim() {
    Stop();
}

bool BusReaderSim::Start() {
    Stop();
    const EndpointOptions endpointOptions{m_options.baud, std::chrono::milliseconds(5)};
    m_ptyPort = std::make_unique<Port>(*this, m_options.framing, true);
    m_pty = DeviceEndpoint::OpenPty(*m_ptyPort, endpointOptions);
    if (!m_pty) {
        return false;
    }
    m_lineFd = ::open(m_pty->DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_options.serveTcp) {
        m_tcpPort = std::make_unique<Port>(*this, m_options.framing, false);
        m_tcp = DeviceEndpoint::ListenTcp(*m_tcpPort, m_options.tcpPort, endpointOptions);
        if (!m_tcp) {
            Stop();
            return false;
        }
    }
    return true;
}

void BusReaderSim::Stop() {
    m_pty.reset();
    m_tcp.reset();
    m_ptyPort.reset();
    m_tcpPort.reset();
    if (const int fd = m_lineFd.exchange(-1); fd >= 0) {
        ::close(fd);
    }
}

int BusReaderSim::LineBaud() const {
    termios line{};
    const int fd = m_lineFd;
    if (fd < 0 || ::tcgetattr(fd, &line) != 0) {
        return 0;
    }
    return BaudOfSpeed(::cfgetospeed(&line));
}

uint64_t BusReaderSim::LineBytes() const {
    return m_pty ? m_pty->LineBytes() : 0;
}

std::string BusReaderSim::DevicePath() const {
    return m_pty ? m_pty->DevicePath() : std::string();
}

uint16_t BusReaderSim::TcpPort() const {
    return m_tcp ? m_tcp->Port() : 0;
}

void BusReaderSim::AddFault(BusFault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void BusReaderSim::ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void BusReaderSim::SetLineFaults(const LineFaults& faults) {
    m_lineFaults.Set(faults);
}

tarnet::Stuffing BusReaderSim::ReplyStuffing() const {
    return m_options.unstuffedReplies ? tarnet::Stuffing::Off : tarnet::Stuffing::On;
}

void BusReaderSim::SetScript(Script script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void BusReaderSim::SetChatter(bool on) {
    std::lock_guard lock(m_mutex);
    m_chatter = on;
    m_lastChatter = std::chrono::steady_clock::now();
    m_longestChatterGap = {};
}

void BusReaderSim::NoteChatterByte() {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    m_longestChatterGap = std::max(m_longestChatterGap, now - m_lastChatter);
    m_lastChatter = now;
}

std::chrono::milliseconds BusReaderSim::LongestChatterGap() const {
    std::lock_guard lock(m_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_longestChatterGap);
}

bool BusReaderSim::ChatterOn() const {
    std::lock_guard lock(m_mutex);
    return m_chatter;
}

void BusReaderSim::SendUnsolicited(uint8_t destination, const BusBytes& answerBody) {
    SendBytes(AnswerFrame(ReplyStuffing(), destination, State().address, answerBody));
}

BusBytes BusReaderSim::MessageFrame() const {
    uint8_t host = kDefaultHostAddress;
    {
        std::lock_guard lock(m_mutex);
        host = m_hostAddress;
    }
    return AnswerFrame(ReplyStuffing(), host, State().address, TransponderMessage());
}

void BusReaderSim::SendBytes(const BusBytes& wire) {
    for (Port* port : {m_ptyPort.get(), m_tcpPort.get()}) {
        if (port != nullptr) {
            port->Queue(wire);
        }
    }
}

std::vector<BusRequest> BusReaderSim::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void BusReaderSim::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool BusReaderSim::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_requestSignal.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

void BusReaderSim::QueueForPolling(BusBytes answerBody) {
    std::lock_guard lock(m_mutex);
    m_pollAnswers.push_back(std::move(answerBody));
}

BusReaderState BusReaderSim::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool BusReaderSim::CarrierOn() const {
    std::lock_guard lock(m_mutex);
    return m_carrierOn;
}

bool BusReaderSim::Triggered() const {
    std::lock_guard lock(m_mutex);
    return m_triggered;
}

BusBytes BusReaderSim::AnswerFrame(tarnet::Stuffing stuffing, uint8_t destination, uint8_t source,
                                   const BusBytes& body, uint8_t checksumXor) {
    BusBytes plain = {tarnet::kStartByte, destination, source};
    plain.insert(plain.end(), body.begin(), body.end());
    const auto crc = tarnet::Crc16(plain);
    plain.push_back(static_cast<uint8_t>(crc.lo ^ checksumXor));
    plain.push_back(crc.hi);
    BusBytes wire = {tarnet::kPreamble, tarnet::kPreamble, tarnet::kStartByte};
    for (size_t i = 1; i < plain.size(); ++i) {
        if (stuffing == tarnet::Stuffing::On) {
            tarnet::StuffByte(plain[i], wire);
        } else {
            wire.push_back(plain[i]);
        }
    }
    wire.push_back(tarnet::kEndByte);
    return wire;
}

std::optional<BusReaderSim::Delivery> BusReaderSim::Answer(const BusRequest& request) {
    Script script;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        KeepLatest(m_requests, kRecordedEntries);
        script = m_script;
    }
    m_requestSignal.notify_all();
    const uint8_t address = State().address;
    if (request.Destination() != address && request.Destination() != 0x00) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_mutex);
        m_hostAddress = request.Source();
    }
    std::optional<BusBytes> body = script ? script(request) : std::nullopt;
    if (!body) {
        body = Respond(request);
    }
    if (!body || body->empty()) {
        return std::nullopt;
    }
    std::optional<BusFault> fault;
    {
        std::lock_guard lock(m_mutex);
        if (!m_faults.empty()) {
            fault = m_faults.front();
            if (m_faults.front().replies > 0 && --m_faults.front().replies == 0) {
                m_faults.pop_front();
            }
        }
    }
    // An address assignment answers from the new address.
    uint8_t source = State().address;
    uint8_t checksumXor = 0;
    if (fault) {
        switch (fault->kind) {
        case BusFaultKind::Silent:
            return std::nullopt;
        case BusFaultKind::OtherSource:
            source = fault->source;
            break;
        case BusFaultKind::WrongChecksum:
            checksumXor = 0x5A;
            break;
        default:
            break;
        }
    }
    return Delivery{AnswerFrame(ReplyStuffing(), request.Source(), source, *body, checksumXor), fault};
}

} // namespace sim
