// METRATEC DeskID UHF readers: CR-terminated ASCII command lines. The carrier is switched on for each bank
// operation and off again afterwards unless RfOn had switched it on for good.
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

bool CReader::InventoryMetratec(char* text) {
    if (MetratecCommand("INV SSL") <= 0 || !ReplyStartsWith("E2")) {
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
    if (MetratecCommand("RDT SSL TID 0 2") <= 0) {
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
    if (MetratecCommand("RDT SSL %3s %X %X", m_metratecBank, address, count) <= 0) {
        return false;
    }
    // The reply line holds four hex digits per word; a line with fewer words fails the attempt.
    size_t lineLength = 0;
    while (lineLength < m_replyLength && m_buffer[lineLength] != '\r') {
        ++lineLength;
    }
    int32_t piece[32];
    const size_t got = reader::HexGroupsToWords(m_buffer, lineLength, piece, static_cast<size_t>(count));
    if (got < static_cast<size_t>(count)) {
        return false;
    }
    std::memcpy(words + address, piece, got * sizeof(int32_t));
    return true;
}

bool CReader::WriteBankMetratec(int, int address, int value) {
    MetratecCommand("WDT SSL %3s %X %04X", m_metratecBank, address, value & 0xFFFF);
    return m_result >= 0 && ReplyStartsWith("OK");
}
