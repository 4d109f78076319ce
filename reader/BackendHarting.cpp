// HARTING QRD500 readers: bus frames, sent without byte stuffing. The exchange hands over a reply only once
// its checksum holds and it answers the request, in one form whatever the reader sent: two preamble bytes,
// the frame without stuffing, checksum and end byte. Byte 5 is the command code, byte 6 the status, data
// follow from byte 7 up to the checksum; lengths inside the data come from the reply itself.
#include <chrono>
#include <cstring>
#include <thread>

#include "CReader.h"
#include "ReaderText.h"

namespace {

constexpr size_t kCodeAt = 5;
constexpr size_t kStatusAt = 6;
constexpr size_t kIdLengthAt = 13; // transponder replies: the ID length, then the ID
constexpr size_t kCountAt = 8;     // tag function replies: the byte count, then the bytes
constexpr uint8_t kTransponderCode = 0x41;
constexpr uint8_t kStatusLimit = 0x10;
constexpr uint8_t kTagType = 0x10;
constexpr int kTriggerWaitMs = 300;

} // namespace

bool CReader::HartingTagDataIs(size_t bytes) {
    // The tag's answer carries exactly the bytes asked for, all within the reply's data.
    if (kCountAt < HartingDataEnd() && m_buffer[kCountAt] == bytes &&
        kCountAt + 1 + bytes <= HartingDataEnd()) {
        return true;
    }
    RejectReply();
    return false;
}

int32_t CReader::HartingExchangeBytes(std::initializer_list<uint8_t> body) {
    return HartingExchange(body.begin(), static_cast<int>(body.size()));
}

size_t CReader::HartingDataEnd() const {
    return m_replyLength >= 3 ? m_replyLength - 3 : 0;
}

bool CReader::HartingStatusOk() const {
    return m_result >= 0 && kStatusAt < HartingDataEnd() && m_buffer[kStatusAt] <= kStatusLimit;
}

bool CReader::ScanComHarting(int port) {
    m_fecomPort = OpenHarting(port);
    if (m_fecomPort != 0) {
        ClearConnection();
        return false;
    }
    m_feiscReader = HartingExchangeBytes({0x02});
    m_backend = BackendHarting;
    if (m_feiscReader > 0 && ReplyByteIs(11, 'r') && ReplyByteIs(12, ' ')) {
        Log("Connected Reader: QRD500 V1.13 (865MHz)\n");
        MarkConnected(BackendHarting, 0x88);
        return true;
    }
    CloseHarting();
    ClearConnection();
    return false;
}

void CReader::DisconnectHarting() {
    CloseHarting();
}

void CReader::ResetReaderHarting() {
    m_feiscReader = HartingExchangeBytes({0x01});
    m_feiscReader = HartingExchangeBytes({0x81, 0xFF});
}

bool CReader::RfOnHarting() {
    HartingExchangeBytes({0x81, 0xFF});
    return HartingStatusOk();
}

bool CReader::TriggerOnHarting(bool wait) {
    HartingExchangeBytes({0x85, 0xFF});
    if (!HartingStatusOk()) {
        return false;
    }
    if (wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTriggerWaitMs));
    }
    return true;
}

bool CReader::TriggerOffHarting() {
    HartingExchangeBytes({0x85, 0x00});
    return HartingStatusOk();
}

bool CReader::InventoryHarting(char* text) {
    // Read 6 blocks from block 0x42 with an ID of twelve zero bytes.
    HartingExchangeBytes({0x83, 0x06, kTagType, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (m_result < 0 || !ReplyByteIs(kCodeAt, kTransponderCode)) {
        return false;
    }
    // The ID length byte and the ID bytes it announces must all lie within the reply's data.
    if (kIdLengthAt >= HartingDataEnd() || kIdLengthAt + 1 + m_buffer[kIdLengthAt] > HartingDataEnd()) {
        RejectReply();
        return false;
    }
    const size_t idLength = m_buffer[kIdLengthAt];
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_buffer + kIdLengthAt, idLength + 1);
    if (idLength != 0) {
        m_tagIdByte = m_buffer[kIdLengthAt + 1];
    }
    return true;
}

bool CReader::ReadTidHarting(char* text) {
    const uint8_t t = static_cast<uint8_t>(m_tagIdByte);
    constexpr uint8_t kTidBytes = 4;
    HartingExchangeBytes({0x88, kTagType, 0x01, t, 0x10, 0x00, 0x00, 0x02, kTidBytes});
    if (!HartingStatusOk() || !HartingTagDataIs(kTidBytes)) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_buffer + kCountAt + 1, kTidBytes);
    return true;
}

bool CReader::ReadEpcHarting(int32_t* words) {
    // Read 8 blocks from block 0x40. After the ID come block count, type, format, header byte and block size,
    // then the blocks: with the 14-byte ID of a 6-word EPC the words are reply bytes 33 to 48.
    constexpr uint8_t kBlocks = 8;
    HartingExchangeBytes({0x83, kBlocks, kTagType, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (m_result < 0 || !ReplyByteIs(kCodeAt, kTransponderCode)) {
        return false;
    }
    const size_t blockCountAt =
        kIdLengthAt + 1 + (kIdLengthAt < HartingDataEnd() ? m_buffer[kIdLengthAt] : 0);
    const size_t wordsAt = blockCountAt + 5;
    if (wordsAt + 2 * kBlocks > HartingDataEnd() || m_buffer[blockCountAt] != kBlocks ||
        m_buffer[blockCountAt + 4] != 2) {
        RejectReply();
        return false;
    }
    for (size_t i = 0; i < kBlocks; ++i) {
        words[i] = m_buffer[wordsAt + 2 * i] << 8 | m_buffer[wordsAt + 2 * i + 1];
    }
    return true;
}

bool CReader::ReadBankPieceHarting(int32_t* words, int bank, int address, int count) {
    const int byteAddress = 2 * address;
    const uint8_t pieceBytes = static_cast<uint8_t>(2 * count);
    HartingExchangeBytes({0x88, kTagType, 0x01, static_cast<uint8_t>(m_tagIdByte), 0x10,
                          static_cast<uint8_t>(byteAddress), static_cast<uint8_t>(byteAddress >> 8),
                          static_cast<uint8_t>(bank), pieceBytes});
    if (!HartingStatusOk() || !HartingTagDataIs(pieceBytes)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[address + i] = m_buffer[kCountAt + 1 + 2 * i] << 8 | m_buffer[kCountAt + 2 + 2 * i];
    }
    return true;
}

bool CReader::WriteBankHarting(int bank, int address, int value) {
    const int byteAddress = 2 * address;
    HartingExchangeBytes({0x88, kTagType, 0x01, static_cast<uint8_t>(m_tagIdByte), 0x11,
                          static_cast<uint8_t>(byteAddress), static_cast<uint8_t>(byteAddress >> 8),
                          static_cast<uint8_t>(bank), 0x02, static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value)});
    return HartingStatusOk();
}
