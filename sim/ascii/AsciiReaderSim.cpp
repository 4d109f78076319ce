#include "AsciiReaderSim.h"

#include "TrafficRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

AsciiReaderSim::AsciiReaderSim(SimTag& tag, AsciiSimOptions options)
    : m_tag(tag), m_options(std::move(options)) {
    m_lineFaults.Set(m_options.lineFaults);
}

AsciiReaderSim::~AsciiReaderSim() {
    Stop();
}

bool AsciiReaderSim::Start() {
    EndpointOptions endpoint;
    endpoint.baud = m_options.baud;
    m_endpoint = DeviceEndpoint::OpenPty(*this, endpoint);
    return m_endpoint != nullptr;
}

void AsciiReaderSim::Stop() {
    if (m_endpoint) {
        m_endpoint->Stop();
    }
}

std::string AsciiReaderSim::DevicePath() const {
    return m_endpoint ? m_endpoint->DevicePath() : std::string();
}

std::vector<std::string> AsciiReaderSim::Commands() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_commands;
}

std::vector<uint8_t> AsciiReaderSim::ReceivedBytes() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_received;
}

void AsciiReaderSim::ClearRecord() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_commands.clear();
    m_received.clear();
}

void AsciiReaderSim::SetLineFaults(const LineFaults& faults) {
    m_lineFaults.Set(faults);
}

void AsciiReaderSim::OnBytes(std::span<const uint8_t> bytes, DeviceOutput& out) {
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_received.insert(m_received.end(), bytes.begin(), bytes.end());
        KeepLatest(m_received, kRecordedBytes);
    }
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    for (const std::string& command : TakeCommands(m_input)) {
        {
            std::lock_guard<std::mutex> lock(m_recordMutex);
            m_commands.push_back(command);
            KeepLatest(m_commands, kRecordedEntries);
        }
        const int index = m_replies++;
        const bool faulty = m_options.fault != AsciiFault::None && index >= m_options.faultAfter &&
                            (m_options.faultCount < 0 || index < m_options.faultAfter + m_options.faultCount);
        if (!faulty) {
            Send(Reply(command), out);
            continue;
        }
        switch (m_options.fault) {
        case AsciiFault::Silent:
            break;
        case AsciiFault::Garbage:
            Send(GarbageReply(), out);
            break;
        case AsciiFault::ErrorReply:
            Send(ErrorReply(), out);
            break;
        case AsciiFault::Late:
            if (out.Pause(m_options.lateBy)) {
                Send(Reply(command), out);
            }
            break;
        case AsciiFault::InPieces: {
            const std::vector<uint8_t> reply = Reply(command);
            const size_t piece = m_options.pieceSize > 0 ? m_options.pieceSize : 1;
            for (size_t at = 0; at < reply.size(); at += piece) {
                if (at > 0 && !out.Pause(m_options.pieceGap)) {
                    return;
                }
                out.Write(std::span<const uint8_t>(reply).subspan(at, std::min(piece, reply.size() - at)));
            }
            break;
        }
        case AsciiFault::None:
            break;
        }
    }
}

void AsciiReaderSim::Send(const std::vector<uint8_t>& reply, DeviceOutput& out) {
    m_lineFaults.Deliver(reply, out);
}

namespace {

std::string HexWords(const std::vector<uint16_t>& words) {
    std::string text;
    char digits[8];
    for (uint16_t word : words) {
        std::snprintf(digits, sizeof(digits), "%04X", word);
        text += digits;
    }
    return text;
}

// Reads exactly `digits` hex digits from `text` at `at`; false when they are not there.
bool HexField(const std::string& text, size_t at, size_t digits, int& value) {
    if (at + digits > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        value = value << 4 | digit;
    }
    return true;
}

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCr = 0x0D;

} // namespace

// ---- SCEMTEC ----

ScemtecSim::ScemtecSim(SimTag& tag, AsciiSimOptions options) : AsciiReaderSim(tag, std::move(options)) {}

std::vector<std::string> ScemtecSim::TakeCommands(std::vector<uint8_t>& input) {
    std::vector<std::string> commands;
    while (true) {
        // Anything before STX is line noise.
        size_t start = 0;
        while (start < input.size() && input[start] != kStx) {
            ++start;
        }
        input.erase(input.begin(), input.begin() + static_cast<long>(start));
        size_t etx = 1;
        while (etx < input.size() && input[etx] != kEtx) {
            ++etx;
        }
        if (etx + 1 >= input.size()) {
            return commands; // ETX and BCC not yet there
        }
        uint8_t bcc = 0;
        for (size_t i = 0; i <= etx; ++i) {
            bcc ^= input[i];
        }
        std::string command(input.begin() + 1, input.begin() + static_cast<long>(etx));
        const bool good = bcc == input[etx + 1];
        input.erase(input.begin(), input.begin() + static_cast<long>(etx + 2));
        // A frame with a wrong check byte is recorded as received but marked, so that it gets a NAK.
        commands.push_back(good ? command : std::string("\x15") + command);
    }
}

std::vector<uint8_t> ScemtecSim::Frame(uint8_t lead, const std::string& head, char status, char flag,
                                       const std::string& data) const {
    std::vector<uint8_t> frame{lead, kStx};
    std::string padded = head.substr(0, 4);
    padded.resize(4, '0');
    frame.insert(frame.end(), padded.begin(), padded.end());
    frame.push_back(static_cast<uint8_t>(status));
    if (flag != 0) {
        frame.push_back(static_cast<uint8_t>(flag));
    }
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(kEtx);
    uint8_t bcc = 0;
    for (size_t i = 1; i < frame.size(); ++i) {
        bcc ^= frame[i];
    }
    frame.push_back(bcc);
    return frame;
}

std::vector<uint8_t> ScemtecSim::ErrorReply() {
    return Frame(kNak, "9999", '9', 'n', "");
}

std::vector<uint8_t> ScemtecSim::GarbageReply() {
    return {'#', 0xA5, '?', 'q', 0x00, 'Z', 'Z', '!', 0x7F, kEtx, 0x5A};
}

std::vector<uint8_t> ScemtecSim::Reply(const std::string& command) {
    if (!command.empty() && command[0] == '\x15') {
        return ErrorReply();
    }
    if (command == "1001") {
        return Frame(kAck, command, '0', 'y', m_options.identity.empty() ? kIdentity : m_options.identity);
    }
    const bool other = m_options.replyForm == ReplyForm::Other;
    if (command == "F00001") {
        // The other form names the power level switched on.
        return Frame(kAck, command, '0', 'y', other ? "01" : "");
    }
    if (command == "1000") {
        return Frame(kAck, command, '0', 'y', "");
    }
    int bank = 0;
    int address = 0;
    int field = 0;
    const bool read = command.rfind("4F38n", 0) == 0 && command.size() == 12;
    const bool write = command.rfind("5F38n", 0) == 0 && command.size() == 14;
    if ((read || write) && HexField(command, 5, 1, bank) && HexField(command, 6, 4, address) &&
        HexField(command, 10, read ? 2 : 4, field)) {
        if (read) {
            std::vector<uint16_t> words;
            if (!m_tag.ReadWords(bank, address, field + 1, words)) {
                return Frame(kAck, command, '1', 'n', "");
            }
            return Frame(kAck, command, '0', 'y', HexWords(words));
        }
        if (!m_tag.WriteWord(bank, address, static_cast<uint16_t>(field))) {
            return Frame(kAck, command, '1', 'n', "");
        }
        return Frame(kAck, command, '0', other ? 0 : 'y', "");
    }
    return ErrorReply();
}

// ---- METRATEC ----

MetratecSim::MetratecSim(SimTag& tag, AsciiSimOptions options) : AsciiReaderSim(tag, std::move(options)) {
    m_tag.SetFieldPower(false);
}

void MetratecSim::SwitchCarrier(bool on) {
    m_carrierOn = on;
    m_tag.SetFieldPower(on);
}

std::vector<std::string> MetratecSim::TakeCommands(std::vector<uint8_t>& input) {
    std::vector<std::string> commands;
    while (true) {
        size_t cr = 0;
        while (cr < input.size() && input[cr] != kCr) {
            ++cr;
        }
        if (cr == input.size()) {
            return commands;
        }
        commands.emplace_back(input.begin(), input.begin() + static_cast<long>(cr));
        input.erase(input.begin(), input.begin() + static_cast<long>(cr + 1));
    }
}

static std::vector<uint8_t> Line(const std::string& text) {
    std::vector<uint8_t> line(text.begin(), text.end());
    line.push_back(kCr);
    return line;
}

std::vector<uint8_t> MetratecSim::ErrorReply() {
    return Line("NCM");
}

std::vector<uint8_t> MetratecSim::GarbageReply() {
    return Line("Z%&\x7Fq\xA5junk");
}

static int BankOfName(const std::string& name) {
    if (name == "RES") {
        return BankReserved;
    }
    if (name == "EPC") {
        return BankEpc;
    }
    if (name == "TID") {
        return BankTid;
    }
    if (name == "USR") {
        return BankUser;
    }
    return -1;
}

std::vector<uint8_t> MetratecSim::Reply(const std::string& command) {
    if (command == "REV") {
        return Line(m_options.identity.empty() ? kIdentity : m_options.identity);
    }
    const bool other = m_options.replyForm == ReplyForm::Other;
    if (command == "RST" || command == "MOD STD ETSI" || command == "SRI ON" || command == "SRI OFF") {
        if (command != "MOD STD ETSI") {
            SwitchCarrier(command == "SRI ON");
        }
        return Line(other ? "OK" : "OK!");
    }
    if (m_carrierOn) {
        return TagReply(command);
    }
    m_tag.SetFieldPower(true);
    std::vector<uint8_t> reply = TagReply(command);
    m_tag.SetFieldPower(false);
    return reply;
}

std::vector<uint8_t> MetratecSim::TagReply(const std::string& command) {
    const bool other = m_options.replyForm == ReplyForm::Other;
    if (command == "INV SSL") {
        if (!m_tag.Present()) {
            return Line("TNR");
        }
        std::string epc;
        char digits[4];
        for (uint8_t b : m_tag.EpcBytes()) {
            std::snprintf(digits, sizeof(digits), "%02X", b);
            epc += digits;
        }
        return Line(epc);
    }
    char bankName[8] = {};
    unsigned address = 0;
    unsigned field = 0;
    char tail = 0;
    const bool read =
        std::sscanf(command.c_str(), "RDT SSL %7s %X %X%c", bankName, &address, &field, &tail) == 3;
    const bool write =
        !read && std::sscanf(command.c_str(), "WDT SSL %7s %X %X%c", bankName, &address, &field, &tail) == 3;
    if (!read && !write) {
        return Line("UCO");
    }
    const int bank = BankOfName(bankName);
    if (bank < 0 || address > 0xFFFF || field > 0xFFFF) {
        return Line("UPA");
    }
    if (!m_tag.Present()) {
        return Line("TNR");
    }
    if (read) {
        std::vector<uint16_t> words;
        if (field == 0 || !m_tag.ReadWords(bank, static_cast<int>(address), static_cast<int>(field), words)) {
            return Line("TOR");
        }
        return Line(HexWords(words));
    }
    if (!m_tag.WriteWord(bank, static_cast<int>(address), static_cast<uint16_t>(field))) {
        return Line("TOR");
    }
    return Line(other ? "OK!" : "OK");
}

} // namespace sim
