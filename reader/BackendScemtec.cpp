// SCEMTEC SIH900 readers: STX/ETX-framed ASCII commands. Replies start with ACK; byte 7 is 'y' when the
// reader did what was asked, data characters run from byte 8 up to ETX and the block check byte.
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"

namespace {

constexpr uint8_t kAck = 0x06;
constexpr size_t kDataStart = 8;
constexpr size_t kDataTrailer = 2; // ETX and BCC

} // namespace

bool CReader::ScemtecAckY() const {
    return m_result >= 0 && ReplyByteIs(0, kAck) && ReplyByteIs(7, 'y');
}

void CReader::ScemtecDataText(char* text) const {
    reader::TextWriter out(text, kTextSize);
    if (m_replyLength > kDataStart + kDataTrailer) {
        reader::AppendTextGroups(out, m_buffer + kDataStart, m_replyLength - kDataStart - kDataTrailer);
    }
}

bool CReader::ScanComScemtec(int port) {
    m_fecomPort = OpenScemtec(port);
    if (m_fecomPort != 0) {
        ClearConnection();
        return false;
    }
    m_feiscReader = ScemtecExchange("1001", 4);
    m_backend = BackendScemtec;
    if (m_feiscReader > 0 && reader::FindText(m_buffer, m_replyLength, "SIHX") >= 0) {
        Log("Connected Reader: SIHX\n");
        MarkConnected(BackendScemtec, 0x67);
        return true;
    }
    CloseScemtec();
    ClearConnection();
    return false;
}

void CReader::DisconnectScemtec() {
    m_feiscReader = ScemtecExchange("1000", 4);
    CloseScemtec();
}

void CReader::ResetReaderScemtec() {
    m_feiscReader = ScemtecExchange("1001", 4);
}

bool CReader::RfOnScemtec() {
    ScemtecExchange("F00001", 6);
    return ScemtecAckY();
}

bool CReader::InventoryScemtec(char* text) {
    ScemtecExchange("4F38n1000106", 12);
    if (!ScemtecAckY()) {
        return false;
    }
    ScemtecDataText(text);
    return true;
}

bool CReader::ReadTidScemtec(char* text) {
    ScemtecExchange("4F38n2000001", 12);
    if (!ScemtecAckY()) {
        return false;
    }
    ScemtecDataText(text);
    return true;
}

bool CReader::ReadBankPieceScemtec(int32_t* words, int bank, int address, int count) {
    char command[32];
    const int length = std::snprintf(command, sizeof(command), "4F38n%1X%04X%02X", bank, address, count - 1);
    ScemtecExchange(command, length);
    if (!ScemtecAckY() || m_replyLength < kDataStart + kDataTrailer) {
        return false;
    }
    // A reply with fewer words than asked for fails the attempt rather than leave words unread.
    int32_t piece[64];
    const size_t got = reader::HexGroupsToWords(
        m_buffer + kDataStart, m_replyLength - kDataStart - kDataTrailer, piece, static_cast<size_t>(count));
    if (got < static_cast<size_t>(count)) {
        return false;
    }
    std::memcpy(words + address, piece, got * sizeof(int32_t));
    return true;
}

bool CReader::WriteBankScemtec(int bank, int address, int value) {
    char command[32];
    const int length =
        std::snprintf(command, sizeof(command), "5F38n%1X%04X%04X", bank, address, value & 0xFFFF);
    ScemtecExchange(command, length);
    return m_result >= 0 && ReplyByteIs(0, kAck) && ReplyByteIs(6, '0');
}
