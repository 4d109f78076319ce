#include "BusReaderSim.h"

#include "FrameCodec.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kCmdReset = 0x01;
constexpr uint8_t kCmdVersion = 0x02;
constexpr uint8_t kCmdPolling = 0x0B;
constexpr uint8_t kCmdRouting = 0x32;
constexpr uint8_t kCmdTransponder = 0x41;
constexpr uint8_t kCmdCarrier = 0x81;
constexpr uint8_t kCmdInventory = 0x82;
constexpr uint8_t kCmdReadBlock = 0x83;
constexpr uint8_t kCmdWriteBlock = 0x84;
constexpr uint8_t kCmdTrigger = 0x85;
constexpr uint8_t kCmdTagFunction = 0x88;

constexpr uint8_t kTagTypeCode = 0x10; // the sensor tag's transponder type on the wire
constexpr uint8_t kFunctionRead = 0x10;
constexpr uint8_t kFunctionWrite = 0x11;
constexpr int kWordsPerBankBlock = 64;
// Data bytes one answer may carry so that the frame stays within 255 bytes even when stuffed.
constexpr size_t kMaxAnswerData = 110;
constexpr size_t kRawLimit = 4096;

} // namespace

// One endpoint's side of the protocol: frame collection, answers, unsolicited output.
class BusReaderSim::Port : public DeviceHandler {
public:
    Port(BusReaderSim& sim, BusFraming framing) : m_sim(sim), m_framing(framing) {}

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
        BusBytes pending;
        {
            std::lock_guard lock(m_outMutex);
            pending.swap(m_outgoing);
        }
        if (!pending.empty()) {
            out.Write(pending);
        }
        if (m_sim.ChatterOn()) {
            static constexpr uint8_t kForeign = 0x55;
            out.Write(std::span(&kForeign, 1));
        }
    }

    void OnPeerChanged() override { m_raw.clear(); }

    void Queue(const BusBytes& wire) {
        std::lock_guard lock(m_outMutex);
        m_outgoing.insert(m_outgoing.end(), wire.begin(), wire.end());
    }

private:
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
        BusRequest request{m_raw, *body};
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

    static void Deliver(const Delivery& delivery, DeviceOutput& out) {
        const BusBytes& wire = delivery.wire;
        if (!delivery.fault) {
            out.Write(wire);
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
    BusBytes m_raw; // bytes since the end of the previous frame
    std::mutex m_outMutex;
    BusBytes m_outgoing;
};

BusReaderSim::BusReaderSim(SimTag& tag, BusReaderOptions options) : m_tag(tag), m_options(options) {}

BusReaderSim::~BusReaderSim() {
    Stop();
}

bool BusReaderSim::Start() {
    Stop();
    const EndpointOptions endpointOptions{m_options.baud, std::chrono::milliseconds(5)};
    m_ptyPort = std::make_unique<Port>(*this, m_options.framing);
    m_pty = DeviceEndpoint::OpenPty(*m_ptyPort, endpointOptions);
    if (!m_pty) {
        return false;
    }
    if (m_options.serveTcp) {
        m_tcpPort = std::make_unique<Port>(*this, m_options.framing);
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

void BusReaderSim::SetScript(Script script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void BusReaderSim::SetChatter(bool on) {
    std::lock_guard lock(m_mutex);
    m_chatter = on;
}

bool BusReaderSim::ChatterOn() const {
    std::lock_guard lock(m_mutex);
    return m_chatter;
}

void BusReaderSim::SendUnsolicited(uint8_t destination, const BusBytes& answerBody) {
    const BusBytes wire = AnswerFrame(m_options.framing, destination, m_options.address, answerBody);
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

bool BusReaderSim::CarrierOn() const {
    std::lock_guard lock(m_mutex);
    return m_carrierOn;
}

BusBytes BusReaderSim::AnswerFrame(BusFraming framing, uint8_t destination, uint8_t source,
                                   const BusBytes& body, uint8_t checksumXor) {
    BusBytes plain = {tarnet::kStartByte, destination, source};
    plain.insert(plain.end(), body.begin(), body.end());
    const auto crc = tarnet::Crc16(plain);
    plain.push_back(static_cast<uint8_t>(crc.lo ^ checksumXor));
    plain.push_back(crc.hi);
    BusBytes wire = {tarnet::kPreamble, tarnet::kPreamble, tarnet::kStartByte};
    for (size_t i = 1; i < plain.size(); ++i) {
        if (framing == BusFraming::Tarnet) {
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
        script = m_script;
    }
    m_requestSignal.notify_all();
    if (request.Destination() != m_options.address && request.Destination() != 0x00) {
        return std::nullopt;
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
    uint8_t source = m_options.address;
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
    return Delivery{AnswerFrame(m_options.framing, request.Source(), source, *body, checksumXor), fault};
}

std::optional<BusBytes> BusReaderSim::Respond(const BusRequest& request) {
    const auto data = request.Data();
    switch (request.Command()) {
    case kCmdReset:
        return BusBytes{kCmdReset, kBusStatusOk};
    case kCmdVersion:
        // Firmware 1.13, device type code and a space, 865 MHz band.
        return BusBytes{kCmdVersion, kBusStatusOk, 0x01, 0x13, 0x00, 0x00, m_options.deviceTypeCode,
                        0x20,        0x03,         0x61, 0x00, 0x00};
    case kCmdPolling:
        return BusBytes{kCmdPolling, kBusStatusOk};
    case kCmdCarrier: {
        if (data.empty()) {
            return BusBytes{kCmdCarrier, kBusStatusBadRequest};
        }
        std::lock_guard lock(m_mutex);
        m_carrierOn = data[0] != 0x00;
        return BusBytes{kCmdCarrier, kBusStatusOk};
    }
    case kCmdTrigger:
        return BusBytes{kCmdTrigger, kBusStatusOk};
    case kCmdInventory:
        return Inventory();
    case kCmdReadBlock:
        return ReadBlocks(data);
    case kCmdWriteBlock:
        return WriteBlocks(data);
    case kCmdTagFunction:
        return TagFunction(data);
    case kCmdRouting: {
        // A router passes the request on to the reader behind it; this one answers for that reader too.
        if (data.size() < 2) {
            return BusBytes{kCmdRouting, kBusStatusBadRequest};
        }
        BusRequest inner;
        inner.body = {data[0], request.Source(), data[1]};
        inner.body.insert(inner.body.end(), data.begin() + 2, data.end());
        const auto innerAnswer = Respond(inner);
        if (!innerAnswer || innerAnswer->empty()) {
            return innerAnswer;
        }
        BusBytes answer = {kCmdRouting, kBusStatusOk, data[0]};
        answer.insert(answer.end(), innerAnswer->begin(), innerAnswer->end());
        return answer;
    }
    default:
        return BusBytes{request.Command(), kBusStatusUnknownCommand};
    }
}

BusBytes BusReaderSim::TransponderHead() {
    // Three header bytes, type code, format, header byte, ID length, ID (PC word and EPC).
    BusBytes head = {0x00, 0x00, 0x00, kTagTypeCode, 0x00, 0x00};
    const auto words = m_tag.PcAndEpc();
    head.push_back(static_cast<uint8_t>(words.size() * 2));
    for (uint16_t w : words) {
        head.push_back(static_cast<uint8_t>(w >> 8));
        head.push_back(static_cast<uint8_t>(w));
    }
    return head;
}

BusBytes BusReaderSim::Inventory() {
    if (!m_tag.Present()) {
        return {kCmdInventory, kBusStatusNoTransponder};
    }
    BusBytes answer = {kCmdTransponder, kBusStatusOk};
    const BusBytes head = TransponderHead();
    answer.insert(answer.end(), head.begin(), head.end());
    return answer;
}

BusBytes BusReaderSim::ReadBlocks(std::span<const uint8_t> data) {
    if (data.size() < 3) {
        return {kCmdReadBlock, kBusStatusBadRequest};
    }
    const int count = data[0];
    const int first = data[2];
    if (static_cast<size_t>(count) * 2 > kMaxAnswerData - 40) {
        return {kCmdReadBlock, kBusStatusBadRequest};
    }
    if (!m_tag.Present()) {
        return {kCmdReadBlock, kBusStatusNoTransponder};
    }
    BusBytes blockData;
    for (int block = first; block < first + count; ++block) {
        std::vector<uint16_t> word;
        if (!m_tag.ReadWords(block / kWordsPerBankBlock, block % kWordsPerBankBlock, 1, word)) {
            return {kCmdReadBlock, kBusStatusMemoryError};
        }
        blockData.push_back(static_cast<uint8_t>(word[0] >> 8));
        blockData.push_back(static_cast<uint8_t>(word[0]));
    }
    BusBytes answer = {kCmdTransponder, kBusStatusOk};
    const BusBytes head = TransponderHead();
    answer.insert(answer.end(), head.begin(), head.end());
    // Block count, block type code, block format, block header byte, block size, data.
    answer.insert(answer.end(), {static_cast<uint8_t>(count), kTagTypeCode, 0x00, 0x00, 0x02});
    answer.insert(answer.end(), blockData.begin(), blockData.end());
    return answer;
}

BusBytes BusReaderSim::WriteBlocks(std::span<const uint8_t> data) {
    if (data.size() < 4) {
        return {kCmdWriteBlock, kBusStatusBadRequest};
    }
    const size_t count = data[0];
    const int first = data[2];
    const size_t size = data[3];
    if (size != 2 || data.size() < 4 + count * size) {
        return {kCmdWriteBlock, kBusStatusBadRequest};
    }
    if (!m_tag.Present()) {
        return {kCmdWriteBlock, kBusStatusNoTransponder};
    }
    const auto words = data.subspan(data.size() - count * size);
    for (size_t i = 0; i < count; ++i) {
        const int block = first + static_cast<int>(i);
        const uint16_t value = static_cast<uint16_t>(words[2 * i] << 8 | words[2 * i + 1]);
        if (!m_tag.WriteWord(block / kWordsPerBankBlock, block % kWordsPerBankBlock, value)) {
            return {kCmdWriteBlock, kBusStatusMemoryError};
        }
    }
    return {kCmdWriteBlock, kBusStatusOk};
}

BusBytes BusReaderSim::TagFunction(std::span<const uint8_t> data) {
    // Type code, ID length, ID, then the function: code, byte address (low first), bank, byte count, data.
    if (data.size() < 2 || data.size() < 2u + data[1] + 5) {
        return {kCmdTagFunction, kBusStatusBadRequest};
    }
    const auto function = data.subspan(2u + data[1]);
    const int byteAddress = function[1] | function[2] << 8;
    const int bank = function[3];
    const size_t byteCount = function[4];
    if (byteAddress % 2 != 0 || byteCount > kMaxAnswerData) {
        return {kCmdTagFunction, kBusStatusBadRequest};
    }
    if (!m_tag.Present()) {
        return {kCmdTagFunction, kBusStatusNoTransponder};
    }
    if (function[0] == kFunctionRead) {
        std::vector<uint16_t> words;
        if (!m_tag.ReadWords(bank, byteAddress / 2, static_cast<int>((byteCount + 1) / 2), words)) {
            return {kCmdTagFunction, kBusStatusMemoryError};
        }
        // The tag's reply header, the byte count, the bytes.
        BusBytes answer = {kCmdTagFunction, kBusStatusOk, 0x00, static_cast<uint8_t>(byteCount)};
        for (size_t i = 0; i < byteCount; ++i) {
            const uint16_t w = words[i / 2];
            answer.push_back(static_cast<uint8_t>(i % 2 == 0 ? w >> 8 : w));
        }
        return answer;
    }
    if (function[0] == kFunctionWrite) {
        const auto bytes = function.subspan(5);
        if (byteCount % 2 != 0 || bytes.size() < byteCount) {
            return {kCmdTagFunction, kBusStatusBadRequest};
        }
        for (size_t i = 0; i < byteCount; i += 2) {
            const uint16_t value = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
            if (!m_tag.WriteWord(bank, byteAddress / 2 + static_cast<int>(i / 2), value)) {
                return {kCmdTagFunction, kBusStatusMemoryError};
            }
        }
        return {kCmdTagFunction, kBusStatusOk, 0x00, 0x00};
    }
    return {kCmdTagFunction, kBusStatusBadRequest};
}

} // namespace sim
