// SCEMTEC SIH900 readers: STX/ETX-framed ASCII commands. The exchange hands over a reply only once its block
// check byte holds, moved to the buffer's start. Replies start with ACK; byte 7 is 'y' when the reader did
// what was asked, data characters run from byte 8 up to ETX and the block check byte. A read must bring
// exactly the hex digits of the words it asks for.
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

bool CReader::ScemtecDataIs(size_t words) {
    const size_t characters = m_replyLength - kDataStart - kDataTrailer;
    if (m_replyLength >= kDataStart + kDataTrailer &&
        reader::IsHexWords(m_buffer + kDataStart, characters, words)) {
        return true;
    }
    RejectReply();
    return false;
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
    // 7 words from EPC word 1.
    ScemtecExchange("4F38n1000106", 12);
    if (!ScemtecAckY() || !ScemtecDataIs(7)) {
        return false;
    }
    ScemtecDataText(text);
    return true;
}

bool CReader::ReadTidScemtec(char* text) {
    ScemtecExchange("4F38n2000001", 12);
    if (!ScemtecAckY() || !ScemtecDataIs(2)) {
        return false;
    }
    ScemtecDataText(text);
    return true;
}

bool CReader::ReadBankPieceScemtec(int32_t* words, int bank, int address, int count) {
    char command[32];
    const int length = std::snprintf(command, sizeof(command), "4F38n%1X%04X%02X", bank, address, count - 1);
    ScemtecExchange(command, length);
    if (!ScemtecAckY() || !ScemtecDataIs(static_cast<size_t>(count))) {
        return false;
    }
    reader::HexGroupsToWords(m_buffer + kDataStart, 4 * static_cast<size_t>(count), words + address,
                             static_cast<size_t>(count));
    return true;
}

bool CReader::WriteBankScemtec(int bank, int address, int value) {
    char command[32];
    const int length =
        std::snprintf(command, sizeof(command), "5F38n%1X%04X%04X", bank, address, value & 0xFFFF);
    ScemtecExchange(command, length);
    return m_result >= 0 && ReplyByteIs(0, kAck) && ReplyByteIs(6, '0');
}
