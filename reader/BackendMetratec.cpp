// METRATEC DeskID UHF readers: CR-terminated ASCII command lines. The carrier is switched on for each bank
// operation and off again afterwards unless RfOn had switched it on for good.
//
// The protocol has no checksum and echoes nothing of the request. What can be checked is checked: the
// exchange takes only one whole line, and a read must bring exactly the hex digits of the words it asks for.
// A digit changed into another digit on the line, or the late reply of an earlier read of the same length
// that comes after the wait for a quiet line, cannot be told from a right reply.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"

int32_t CReader::MetratecCommand(const char* format, ...) {
    char command[64];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(command, sizeof(command), format, args);
    va_end(args);
    return MetratecExchange(command,
                            length < static_cast<int>(sizeof(command)) ? length : sizeof(command) - 1);
}

bool CReader::ScanComMetratec(int port) {
    m_fecomPort = OpenMetratec(port);
    if (m_fecomPort != 0) {
        ClearConnection();
        return false;
    }
    m_feiscReader = MetratecCommand("REV");
    m_backend = BackendMetratec;
    if (m_feiscReader > 0 && reader::FindText(m_buffer, m_replyLength, "DESKID_UHF") >= 0) {
        Log("Connected Reader: DeskID UHF\n");
        MarkConnected(BackendMetratec, 0xA1);
        return true;
    }
    CloseMetratec();
    ClearConnection();
    return false;
}

void CReader::DisconnectMetratec() {
    CloseMetratec();
}

void CReader::ResetReaderMetratec() {
    m_feiscReader = MetratecCommand("RST");
    m_feiscReader = MetratecCommand("MOD STD ETSI");
}

bool CReader::RfOnMetratec() {
    if (MetratecCommand("SRI ON") <= 0) {
        return false;
    }
    m_metratecRfOn = true;
    return true;
}

bool CReader::MetratecLineIsHexWords(size_t words) {
    // The reply line without its CR.
    const size_t length = m_replyLength - 1;
    if (reader::IsHexWords(m_buffer, length, words > 0 ? words : length / 4) && length > 0) {
        return true;
    }
    RejectReply();
    return false;
}

bool CReader::InventoryMetratec(char* text) {
    // The EPC as hex digits, four per word.
    if (MetratecCommand("INV SSL") <= 0 || !ReplyStartsWith("E2") || !MetratecLineIsHexWords(0)) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendReplyLine(out, m_buffer, m_replyLength);
    if (out.Length() > 0) {
        m_tagIdByte = static_cast<uint8_t>(text[0]);
    }
    return true;
}

bool CReader::ReadTidMetratec(char* text) {
    if (MetratecCommand("RDT SSL TID 0 2") <= 0 || !MetratecLineIsHexWords(2)) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendReplyLine(out, m_buffer, m_replyLength);
    return true;
}

void CReader::MetratecCarrierOn(int bank) {
    MetratecCommand("SRI ON");
    const char* name = bank == 0 ? "RES" : bank == 1 ? "EPC" : bank == 2 ? "TID" : "USR";
    std::memcpy(m_metratecBank, name, sizeof(m_metratecBank));
}

void CReader::MetratecCarrierOff() {
    const int32_t result = m_result;
    if (!m_metratecRfOn) {
        MetratecCommand("SRI OFF");
    }
    m_result = result;
}

bool CReader::ReadBankPieceMetratec(int32_t* words, int, int address, int count) {
    if (MetratecCommand("RDT SSL %3s %X %X", m_metratecBank, address, count) <= 0 ||
        !MetratecLineIsHexWords(static_cast<size_t>(count))) {
        return false;
    }
    reader::HexGroupsToWords(m_buffer, 4 * static_cast<size_t>(count), words + address,
                             static_cast<size_t>(count));
    return true;
}

bool CReader::WriteBankMetratec(int, int address, int value) {
    MetratecCommand("WDT SSL %3s %X %04X", m_metratecBank, address, value & 0xFFFF);
    return m_result >= 0 && ReplyStartsWith("OK");
}
