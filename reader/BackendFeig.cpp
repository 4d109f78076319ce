// FEIG readers through the FEIG libraries (CFeigLibrary). Without them the backend finds no reader.
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "CReader.h"
#include "ReaderText.h"

namespace {

constexpr int kTriggerWaitMs = 3000;
constexpr unsigned char kAnticollisionBlock = 5;
constexpr unsigned char kResetAllConfigBlocks = 0xC0;
constexpr uint8_t kIsoInventory = 0x01;
constexpr uint8_t kIsoReadBlocks = 0x23;
constexpr uint8_t kIsoWriteBlocks = 0x24;
constexpr uint8_t kIsoBankMode = 0x20;
constexpr uint8_t kTidBank = 2;
// Reply bytes before the identifier of an inventory and before the blocks of a read.
constexpr int32_t kInventoryHeader = 4;
constexpr int32_t kBlocksHeader = 2;
constexpr int32_t kBlockBytes = 3; // security status, then the word high byte first

} // namespace

bool CReader::IdentifyFeig() {
    m_result = m_feigLibrary.ReaderInfo(m_feiscReader, m_buffer);
    // Only a FEIG model counts: a type code of another maker's row is no FEIG reader we know.
    if (m_result != 0 || SelectProfile(m_buffer[4]) == 0 || m_profile.vendor != BackendFeig) {
        SelectProfile(0);
        return false;
    }
    LogFeigProtocol();
    Log("Connected Reader: %s\n", m_profile.name);
    Log("  Rx-Buffer: %d\n", m_buffer[7] * 256 + m_buffer[8]);
    Log("  Tx-Buffer: %d\n", m_buffer[9] * 256 + m_buffer[10]);
    m_isConnected = true;
    return true;
}

bool CReader::ScanComFeig(int port) {
    char portText[16];
    std::snprintf(portText, sizeof(portText), "%02d", port);
    m_fecomPort = m_feigLibrary.OpenPort(portText);
    if (m_fecomPort < 1) {
        ClearConnection();
        return false;
    }
    m_feigLibrary.SetPortPara(m_fecomPort, "Baud", "38400");
    m_feigLibrary.SetPortPara(m_fecomPort, "Frame", "8E1");
    m_feigLibrary.SetPortPara(m_fecomPort, "Timeout", "1000");
    m_feiscReader = m_feigLibrary.NewReader(m_fecomPort);
    m_backend = BackendFeig;
    if (m_feiscReader < 1) {
        m_feigLibrary.ClosePort(m_fecomPort);
        ClearConnection();
        return false;
    }
    if (IdentifyFeig()) {
        m_feigOnCom = 1;
        return true;
    }
    m_feigLibrary.DeleteReader(m_feiscReader);
    m_feigLibrary.ClosePort(m_fecomPort);
    ClearConnection();
    return false;
}

bool CReader::ScanUsbFeig(int index) {
    m_feusbDevice = m_feigLibrary.ScanAndOpen(index == 1 ? 1 : 2, 0);
    if (m_feusbDevice < 1) {
        m_feusbDevice = 0;
        ClearConnection();
        return false;
    }
    m_feiscReader = m_feigLibrary.NewReader(m_feusbDevice);
    m_backend = BackendFeig;
    if (m_feiscReader < 1) {
        m_feigLibrary.CloseDevice(m_feusbDevice);
        m_feusbDevice = 0;
        ClearConnection();
        return false;
    }
    if (IdentifyFeig()) {
        return true;
    }
    m_feigLibrary.DeleteReader(m_feiscReader);
    m_feigLibrary.CloseDevice(m_feusbDevice);
    m_feusbDevice = 0;
    ClearConnection();
    return false;
}

void CReader::DisconnectFeig() {
    if (m_feiscReader > 0) {
        m_feigLibrary.DeleteReader(m_feiscReader);
    }
    if (m_fecomPort > 0) {
        m_feigLibrary.ClosePort(m_fecomPort);
    }
    if (m_feusbDevice > 0) {
        m_feigLibrary.CloseDevice(m_feusbDevice);
    }
}

void CReader::ResetReaderFeig() {
    m_result = m_feigLibrary.CpuReset(m_feiscReader);
    LogFeigProtocol();
}

void CReader::SetAnticollisionFeig(bool on) {
    static constexpr std::array<uint8_t, CFeigLibrary::kConfBlockSize> kEnable = {
        0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00};
    static constexpr std::array<uint8_t, CFeigLibrary::kConfBlockSize> kDisable = {};
    m_result = m_feigLibrary.WriteConfBlock(m_feiscReader, kAnticollisionBlock, on ? kEnable : kDisable);
    LogFeigProtocol();
}

void CReader::ResetConfigEepromFeig() {
    m_result = m_feigLibrary.ResetConfBlock(m_feiscReader, kResetAllConfigBlocks);
    LogFeigProtocol();
}

bool CReader::FeigLibraryVersion(int library, char* version, size_t size) {
    if (library < 0 || library >= CFeigLibrary::kLibraries) {
        return false;
    }
    return m_feigLibrary.DllVersion(static_cast<CFeigLibrary::Library>(library), version, size);
}

bool CReader::TriggerOnFeig(bool wait) {
    m_result = m_feigLibrary.RfOnOff(m_feiscReader, true);
    if (m_result == 0 && wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTriggerWaitMs));
    }
    LogFeigProtocol();
    return m_result == 0;
}

bool CReader::TriggerOffFeig() {
    m_result = m_feigLibrary.RfOnOff(m_feiscReader, false);
    LogFeigProtocol();
    return m_result == 0;
}

bool CReader::FeigIsoCommand(std::span<const uint8_t> request, int32_t minimumReply) {
    m_result = m_feigLibrary.IsoCommand(m_feiscReader, request, m_buffer, m_length);
    LogFeigProtocol();
    if (m_result == 0 && m_length < minimumReply) {
        m_result = reader::kResultShortReply; // success without the data asked for is no success
    }
    return m_result == 0;
}

bool CReader::InventoryFeig(char* text) {
    static constexpr uint8_t kRequest[] = {kIsoInventory, 0x00};
    if (!FeigIsoCommand(kRequest, kInventoryHeader + 2)) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexWords(out, m_buffer + kInventoryHeader,
                           static_cast<size_t>(m_length - kInventoryHeader));
    return true;
}

bool CReader::ReadTidFeig(char* text) {
    static constexpr uint8_t kRequest[] = {kIsoReadBlocks, kIsoBankMode, kTidBank, 0x00, 0x00, 0x02};
    if (!FeigIsoCommand(kRequest, kBlocksHeader + 2 * kBlockBytes)) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendFeigBlocks(out, m_buffer + kBlocksHeader, static_cast<size_t>(m_length - kBlocksHeader));
    return true;
}

bool CReader::ReadBankPieceFeig(int32_t* words, int bank, int address, int count) {
    const uint8_t request[] = {kIsoReadBlocks,
                               kIsoBankMode,
                               static_cast<uint8_t>(bank),
                               static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address),
                               static_cast<uint8_t>(count)};
    if (!FeigIsoCommand(request, kBlocksHeader + count * kBlockBytes)) {
        return false;
    }
    // Only the words asked for are stored: the caller's array ends with the piece.
    for (int i = 0; i < count; ++i) {
        const uint8_t* block = m_buffer + kBlocksHeader + i * kBlockBytes;
        words[address + i] = block[1] << 8 | block[2];
    }
    return true;
}

bool CReader::WriteBankFeig(int bank, int address, int value) {
    const uint8_t request[] = {kIsoWriteBlocks,
                               kIsoBankMode,
                               static_cast<uint8_t>(bank),
                               static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address),
                               0x01,
                               0x02,
                               static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value)};
    return FeigIsoCommand(request, 0);
}

void CReader::LogFeigProtocol() {
    reader::TextWriter out(m_text, sizeof(m_text));
    // Both frames come through one buffer of the call layer: the request is written out before the reply is
    // fetched.
    const std::span<const uint8_t> sent = m_feigLibrary.LastSentFrame(m_feiscReader);
    if (!sent.empty()) {
        out.Add(" >>");
        for (uint8_t b : sent) {
            out.Add(" %02X", b);
        }
        out.Add("\n");
    }
    const std::span<const uint8_t> received = m_feigLibrary.LastReceivedFrame(m_feiscReader);
    if (!received.empty()) {
        out.Add(" <<");
        for (uint8_t b : received) {
            out.Add(" %02X", b);
        }
        out.Add("\n");
    }
    if (out.Length() > 0) {
        EmitText();
    }
}
