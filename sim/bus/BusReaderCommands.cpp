// The simulated bus reader's answers to the commands of the bus protocol, from the reader's side of the wire
// format: tag commands on the simulated tag, management, configuration and file commands on the reader's
// state.
#include "BusReaderSim.h"

#include "CommandCodes.h"
#include "FrameCodec.h"

#include <algorithm>

namespace sim {

namespace {

using namespace tarnet; // command codes

constexpr uint8_t kTagTypeCode = 0x10; // the sensor tag's transponder type on the wire
constexpr uint8_t kFunctionRead = 0x10;
constexpr uint8_t kFunctionWrite = 0x11;
constexpr int kWordsPerBankBlock = 64;
// Data bytes one answer may carry so that the frame stays within 255 bytes even when stuffed.
constexpr size_t kMaxAnswerData = 110;

constexpr uint8_t kFileOpen = 0x02;
constexpr uint8_t kFileClose = 0x03;
constexpr uint8_t kFileRead = 0x04;
constexpr uint8_t kFileWrite = 0x05;
constexpr uint8_t kKeyChangeFirst = 0x80; // configuration modes 0x80 and 0x81 change a key
constexpr uint8_t kConfigRead = 0x00;
constexpr uint8_t kConfigWrite = 0x01;

} // namespace

BusBytes BusReaderSim::TransponderMessage() const {
    if (State().messageCommand == kCmdLongMessage) {
        return LongMessage();
    }
    // Two header bytes, type code, format byte, header byte, ID length in bits, ID.
    const BusBytes head = TransponderHead();
    BusBytes message = {kCmdShortMessage, kBusStatusOk, 0x00, 0x00,
                        kTagTypeCode,     0x00,         0x00, static_cast<uint8_t>(head[6] * 8)};
    message.insert(message.end(), head.begin() + 7, head.end());
    return message;
}

BusBytes BusReaderSim::StatusMessage() const {
    const BusReaderState state = State();
    // Input lines, output lines, operating mode.
    return {kCmdStatusMessage, kBusStatusOk, 0x00, state.outputs, state.mode};
}

std::optional<BusBytes> BusReaderSim::Respond(const BusRequest& request) {
    const auto data = request.Data();
    switch (request.Command()) {
    case kCmdReset:
        return BusBytes{kCmdReset, kBusStatusOk};
    case kCmdVersion: {
        BusBytes answer = {kCmdVersion, kBusStatusOk};
        const BusBytes version = VersionData();
        answer.insert(answer.end(), version.begin(), version.end());
        return answer;
    }
    case kCmdCarrier: {
        if (data.empty()) {
            return BusBytes{kCmdCarrier, kBusStatusBadRequest};
        }
        std::lock_guard lock(m_mutex);
        m_carrierOn = data[0] != 0x00;
        return BusBytes{kCmdCarrier, kBusStatusOk};
    }
    case kCmdTrigger: {
        std::lock_guard lock(m_mutex);
        m_triggered = !(data.size() == 1 && data[0] == 0x00);
        return BusBytes{kCmdTrigger, kBusStatusOk};
    }
    case kCmdInventory:
        return Inventory();
    case kCmdReadBlock:
        return ReadBlocks(data);
    case kCmdWriteBlock:
        return WriteBlocks(data);
    case kCmdTagFunction:
        return TagFunction(data);
    case tarnet::kRoutingCommand: {
        // A router passes the request on to the reader behind it; this one answers for that reader too.
        if (data.size() < 2) {
            return BusBytes{tarnet::kRoutingCommand, kBusStatusBadRequest};
        }
        BusRequest inner;
        // [destination, command, data...] with the host's address put in after the destination.
        inner.body.assign(data.begin(), data.end());
        inner.body.insert(inner.body.begin() + 1, request.Source());
        const auto innerAnswer = Respond(inner);
        if (!innerAnswer || innerAnswer->empty()) {
            return innerAnswer;
        }
        BusBytes answer = {tarnet::kRoutingCommand, kBusStatusOk, data[0]};
        answer.insert(answer.end(), innerAnswer->begin(), innerAnswer->end());
        return answer;
    }
    default:
        return RespondManagement(request);
    }
}

BusBytes BusReaderSim::VersionData() const {
    // Firmware 1.13, device type code and a space, 865 MHz band.
    return {0x01, 0x13, 0x00, 0x00, m_options.deviceTypeCode, 0x20, 0x03, 0x61, 0x00, 0x00};
}

std::optional<BusBytes> BusReaderSim::RespondManagement(const BusRequest& request) {
    const auto data = request.Data();
    const uint8_t command = request.Command();
    switch (command) {
    case kCmdActive: {
        BusBytes answer = {kCmdActive, kBusStatusOk};
        const BusBytes version = VersionData();
        answer.insert(answer.end(), version.begin(), version.end());
        return answer;
    }
    case kCmdSetAddress:
        return AssignAddress(data);
    case kCmdTiming:
        // Three 16-bit times, high byte first.
        return BusBytes{kCmdTiming, kBusStatusOk, 0x00, 0x10, 0x01, 0x20, 0x02, 0x30};
    case kCmdConfiguration:
        return Configuration(data);
    case kCmdMode:
        return ModeSwitch(data);
    case kCmdPolling: {
        std::lock_guard lock(m_mutex);
        if (m_pollAnswers.empty()) {
            return BusBytes{kCmdPolling, kBusStatusOk};
        }
        BusBytes answer = std::move(m_pollAnswers.front());
        m_pollAnswers.pop_front();
        return answer;
    }
    case kCmdStatusMessage:
        return StatusMessage();
    case kCmdResetStatus:
        return BusBytes{kCmdResetStatus, kBusStatusOk};
    case kCmdOutputs: {
        if (data.size() != 2) {
            return BusBytes{kCmdOutputs, kBusStatusBadRequest};
        }
        std::lock_guard lock(m_mutex);
        m_state.outputs = data[1];
        return BusBytes{kCmdOutputs, kBusStatusOk};
    }
    case kCmdFile:
        return FileOperation(data);
    case kCmdDiagnose:
        // Antenna and power amplifier in order.
        return BusBytes{kCmdDiagnose, kBusStatusOk, 0x00, 0x00};
    case kCmdTimer:
        return BusBytes{kCmdTimer,
                        static_cast<uint8_t>(data.size() == 3 ? kBusStatusOk : kBusStatusBadRequest)};
    case kCmdTimestamp: {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        BusBytes answer = {kCmdTimestamp, kBusStatusOk};
        for (int shift = 0; shift < 32; shift += 8) {
            answer.push_back(static_cast<uint8_t>(ms >> shift));
        }
        return answer;
    }
    case kCmdSecurity:
        if (!m_tag.Present()) {
            return BusBytes{kCmdSecurity, kBusStatusNoTransponder};
        }
        return BusBytes{kCmdSecurity, kBusStatusOk, 0x00};
    case kCmdAfi: {
        if (data.size() < 2) {
            return BusBytes{kCmdAfi, kBusStatusBadRequest};
        }
        if (!m_tag.Present()) {
            return BusBytes{kCmdAfi, kBusStatusNoTransponder};
        }
        std::lock_guard lock(m_mutex);
        m_state.afi = data.back();
        return BusBytes{kCmdAfi, kBusStatusOk};
    }
    default:
        return BusBytes{command, kBusStatusUnknownCommand};
    }
}

std::optional<BusBytes> BusReaderSim::AssignAddress(std::span<const uint8_t> data) {
    // Device number (low byte first), device type code and a space, new address.
    if (data.size() != 7) {
        return BusBytes{kCmdSetAddress, kBusStatusBadRequest};
    }
    const uint32_t number = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (number != m_options.deviceNumber) {
        return BusBytes{}; // meant for another reader
    }
    std::lock_guard lock(m_mutex);
    m_state.address = data[6];
    return BusBytes{kCmdSetAddress, kBusStatusOk};
}

BusBytes BusReaderSim::ModeSwitch(std::span<const uint8_t> data) {
    static constexpr uint8_t kModes[] = {0x01, 0x02, 0x07, 0x08, 0x09};
    static constexpr uint8_t kBaudCodes[] = {0x01, 0x02, 0x04, 0x06, 0x0C};
    std::lock_guard lock(m_mutex);
    if (data.size() == 1 && std::find(std::begin(kModes), std::end(kModes), data[0]) != std::end(kModes)) {
        m_state.mode = data[0];
        return {kCmdMode, kBusStatusOk};
    }
    if (data.size() == 2 && data[0] == 0x03 &&
        std::find(std::begin(kBaudCodes), std::end(kBaudCodes), data[1]) != std::end(kBaudCodes)) {
        m_state.baudCode = data[1];
        return {kCmdMode, kBusStatusOk};
    }
    if (data.size() == 2 && data[0] == 0x04 && (data[1] == kCmdLongMessage || data[1] == kCmdShortMessage)) {
        m_state.messageCommand = data[1];
        return {kCmdMode, kBusStatusOk};
    }
    return {kCmdMode, kBusStatusBadRequest};
}

BusBytes BusReaderSim::Configuration(std::span<const uint8_t> data) {
    if (data.size() < 2) {
        return {kCmdConfiguration, kBusStatusBadRequest};
    }
    std::lock_guard lock(m_mutex);
    if (data[0] >= kKeyChangeFirst) {
        // Selectors, key number and a 6-byte key: the reader keeps keys write-only.
        const bool valid = data[0] <= kKeyChangeFirst + 1 && (data[1] == 0x20 || data[1] == 0x10) &&
                           data.size() == 9 && data[2] <= 15;
        return {kCmdConfiguration, valid ? kBusStatusOk : kBusStatusBadRequest};
    }
    const uint8_t parameter = data[1];
    auto stored = std::find_if(m_configuration.begin(), m_configuration.end(),
                               [&](const auto& entry) { return entry.first == parameter; });
    if (data[0] == kConfigWrite) {
        const BusBytes value(data.begin() + 2, data.end());
        if (stored == m_configuration.end()) {
            m_configuration.emplace_back(parameter, value);
        } else {
            stored->second = value;
        }
    } else if (data[0] != kConfigRead || stored == m_configuration.end()) {
        return {kCmdConfiguration, kBusStatusBadRequest};
    }
    stored = std::find_if(m_configuration.begin(), m_configuration.end(),
                          [&](const auto& entry) { return entry.first == parameter; });
    BusBytes answer = {kCmdConfiguration, kBusStatusOk, parameter};
    answer.insert(answer.end(), stored->second.begin(), stored->second.end());
    return answer;
}

BusBytes BusReaderSim::FileOperation(std::span<const uint8_t> data) {
    if (data.empty()) {
        return {kCmdFile, kBusStatusBadRequest};
    }
    std::lock_guard lock(m_mutex);
    switch (data[0]) {
    case kFileOpen:
        m_state.fileOpen = true;
        return {kCmdFile, kBusStatusOk};
    case kFileClose:
        m_state.fileOpen = false;
        return {kCmdFile, kBusStatusOk};
    case kFileRead:
    case kFileWrite: {
        // Block number, key selection byte, and for a write the 16 bytes.
        const bool write = data[0] == kFileWrite;
        if (data.size() != (write ? 3 + kFileBlockSize : 3) || !m_state.fileOpen) {
            return {kCmdFile, kBusStatusBadRequest};
        }
        if (data[1] >= kFileBlocks) {
            return {kCmdFile, kBusStatusMemoryError};
        }
        BusBytes& block = m_fileBlocks[data[1]];
        if (write) {
            block.assign(data.begin() + 3, data.end());
            return {kCmdFile, kBusStatusOk};
        }
        BusBytes answer = {kCmdFile, kBusStatusOk};
        answer.insert(answer.end(), block.begin(), block.end());
        return answer;
    }
    default:
        return {kCmdFile, kBusStatusBadRequest};
    }
}

BusBytes BusReaderSim::LongMessage() const {
    BusBytes message = {kCmdLongMessage, kBusStatusOk};
    const BusBytes head = TransponderHead();
    message.insert(message.end(), head.begin(), head.end());
    return message;
}

BusBytes BusReaderSim::TransponderHead() const {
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
    return LongMessage();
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
    BusBytes answer = LongMessage();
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
