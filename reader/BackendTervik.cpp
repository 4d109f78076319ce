// Tervik QRD500 readers through the Tarnet bus library, bound at run time. An entry point that the library
// lacks is never called: the operation fails instead.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "CReader.h"
#include "ReaderText.h"

namespace {

constexpr int32_t kTagType = 5;
constexpr int32_t kTagIdLength = 12;
constexpr int32_t kReaderDeviceType = 3;
constexpr int kTriggerWaitMs = 2000;

} // namespace

int32_t CReader::OpenBusLink(int port) {
    if (m_qrdOpen != nullptr && m_qrdOpen(port, 115200) == 1) {
        return 0;
    }
    Log("TARNET power off\n");
    return reader::kResultPowerOff;
}

void CReader::CloseBusLink() {
    if (m_qrdClose != nullptr) {
        m_qrdClose();
    }
}

// Copies the block data of the last block read into m_buffer; returns the count of bytes copied.
size_t CReader::CopyTransponderBlocks() {
    const size_t bytes =
        std::min<size_t>(2u * m_busTransponder.blockCount, sizeof(m_busTransponder.blockData));
    std::memcpy(m_buffer, m_busTransponder.blockData, bytes);
    return bytes;
}

bool CReader::ScanComTervik(int port) {
    if (m_qrdOpen == nullptr || m_qrdClose == nullptr || m_qrdGetVersion == nullptr) {
        ClearConnection();
        return false;
    }
    m_fecomPort = OpenBusLink(port);
    if (m_fecomPort != 0) {
        ClearConnection();
        return false;
    }
    // A failed version request must not pass on what an earlier one left in the record.
    m_busVersion.deviceType = -1;
    m_feiscReader = m_qrdGetVersion(m_deviceAddress & 0xFF, 0, &m_busVersion);
    m_backend = BackendTervik;
    if (m_feiscReader >= 0 && m_busVersion.deviceType == kReaderDeviceType) {
        Log("Connected Reader: QRD500 V1.13 (865MHz)\n");
        MarkConnected(BackendTervik, 0xB1);
        return true;
    }
    CloseBusLink();
    ClearConnection();
    return false;
}

void CReader::DisconnectTervik() {
    CloseBusLink();
}

void CReader::ResetReaderTervik() {
    m_feiscReader =
        m_qrdReset != nullptr ? m_qrdReset(m_deviceAddress & 0xFF) : reader::kResultMissingFunction;
    Log("Reader Resetted\n");
}

bool CReader::RfOnTervik() {
    if (!HasEntry(m_qrdOnOffUhfCarrier != nullptr)) {
        return false;
    }
    m_result = m_qrdOnOffUhfCarrier(m_deviceAddress & 0xFF, 0);
    return m_result >= 0;
}

bool CReader::TriggerOnTervik(bool wait) {
    if (!HasEntry(m_qrdTrigger != nullptr)) {
        return false;
    }
    m_result = m_qrdTrigger(m_deviceAddress & 0xFF, 0, m_busTrigger);
    if (m_result < 0) {
        return false;
    }
    if (wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTriggerWaitMs));
    }
    return true;
}

bool CReader::TriggerOffTervik() {
    if (!HasEntry(m_qrdTrigger != nullptr)) {
        return false;
    }
    m_result = m_qrdTrigger(0, -1, m_busTrigger);
    return m_result >= 0;
}

bool CReader::InventoryTervik(char* text) {
    if (!HasEntry(m_qrdReadBlock != nullptr)) {
        return false;
    }
    // 7 words from EPC word 1: the protocol-control word and the EPC.
    m_result =
        m_qrdReadBlock(m_deviceAddress & 0xFF, 7, kTagType, 0x41, m_tagId, kTagIdLength, &m_busTransponder);
    const size_t copied = CopyTransponderBlocks();
    if (m_result < 0) {
        return false;
    }
    LogBytes("", m_buffer, copied, "<%02X>", "\n");
    if (copied < 2) {
        m_result = reader::kResultBadReply;
        return false;
    }
    // The protocol-control word and the EPC words it announces, as far as the 7 words read reach: an EPC
    // length code of 7 announces one word more than they hold.
    const size_t epcBytes = ((m_buffer[0] >> 3) & 7) * 2u;
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_buffer, std::min(epcBytes + 2, copied));
    return true;
}

bool CReader::ReadTidTervik(char* text) {
    if (!HasEntry(m_qrdReadBlock != nullptr)) {
        return false;
    }
    m_result =
        m_qrdReadBlock(m_deviceAddress & 0xFF, 2, kTagType, 0x80, m_tagId, kTagIdLength, &m_busTransponder);
    const size_t copied = CopyTransponderBlocks();
    if (m_result < 0) {
        return false;
    }
    LogBytes("", m_buffer, copied, "<%02X>", "\n");
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_buffer, copied);
    return true;
}

bool CReader::ReadEpcTervik(int32_t* words) {
    if (!HasEntry(m_qrdReadBlock != nullptr)) {
        return false;
    }
    m_result =
        m_qrdReadBlock(m_deviceAddress & 0xFF, 8, kTagType, 0x40, m_tagId, kTagIdLength, &m_busTransponder);
    const size_t copied = CopyTransponderBlocks();
    if (m_result < 0) {
        return false;
    }
    LogBytes("", m_buffer, copied, "<%02X>", "\n");
    // The caller's array holds 8 words; a reply with more blocks gives no more.
    const size_t count = std::min<size_t>(copied / 2, 8);
    for (size_t i = 0; i < count; ++i) {
        words[i] = m_buffer[2 * i] << 8 | m_buffer[2 * i + 1];
    }
    return true;
}

bool CReader::ReadBankPieceTervik(int32_t* words, int bank, int address, int count) {
    if (!HasEntry(m_qrdTagFunction != nullptr)) {
        return false;
    }
    const int byteAddress = 2 * address;
    const uint8_t pieceBytes = static_cast<uint8_t>(2 * count);
    const uint8_t function[5] = {0x10, static_cast<uint8_t>(byteAddress),
                                 static_cast<uint8_t>(byteAddress >> 8), static_cast<uint8_t>(bank),
                                 pieceBytes};
    // A reply without data leaves the buffer as it was; an empty count keeps old bytes from passing as data.
    m_busTagFunction[0] = 0;
    m_result = m_qrdTagFunction(m_deviceAddress & 0xFF, kTagType, kTagIdLength, m_tagId, sizeof(function),
                                function, m_busTagFunction);
    if (m_result < 0) {
        return false;
    }
    const size_t counted = std::min<size_t>(m_busTagFunction[0], sizeof(m_busTagFunction) - 1);
    LogBytes("", m_busTagFunction + 1, counted, "<%02X>", "\n");
    // The tag's answer: two header bytes, then the data from byte 3 of the buffer.
    if (counted < 2u + pieceBytes) {
        m_result = reader::kResultBadReply;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[address + i] = m_busTagFunction[3 + 2 * i] << 8 | m_busTagFunction[4 + 2 * i];
    }
    return true;
}

bool CReader::WriteBankTervik(int bank, int address, int value) {
    if (!HasEntry(m_qrdWriteBlock != nullptr)) {
        return false;
    }
    // The block address holds the bank in its two top bits and word addresses 0 to 63 below; a larger address
    // would land in another bank's words.
    if (address < 0 || address > 63 || bank < 0 || bank > 3) {
        m_result = reader::kResultBadArgument;
        return false;
    }
    m_buffer[0] = static_cast<uint8_t>(value >> 8);
    m_buffer[1] = static_cast<uint8_t>(value);
    m_result = m_qrdWriteBlock(m_deviceAddress & 0xFF, 1, kTagType, (bank * 64 + address) & 0xFF, 2, m_tagId,
                               kTagIdLength, m_buffer);
    if (m_result < 0) {
        return false;
    }
    LogBytes("", m_buffer, 2, "<%02X>", "\n");
    return true;
}
