// SCEMTEC SIH900 readers: STX/ETX-framed ASCII commands with a block check byte, on a serial line of their
// own. The exchange hands over a reply only once its block check byte holds, moved to the buffer's start.
// Replies start with ACK; byte 7 is 'y' when the reader did what was asked (byte 6 '0' for a write), data
// characters run from byte 8 up to ETX and the block check byte. A read must bring the hex digits of the
// words it asks for; a write's or RF on's reply may carry anything after its status.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"
#include "ReplyFrames.h"
#include "SerialReplies.h"

extern const ReaderBackend kScemtecBackend;

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr size_t kDataStart = 8;
constexpr size_t kDataTrailer = 2; // ETX and BCC
// Longest command text of one frame; far above every command the readers know.
constexpr size_t kCommandMax = 256;
// The version request "1001" proves the line in step: its reply names the reader, which no data reply does.
size_t MarkerRequest(uint8_t, uint8_t, std::span<uint8_t> out) {
    static constexpr uint8_t kCommand[] = {'1', '0', '0', '1'};
    if (out.size() < sizeof kCommand + 3) {
        return 0;
    }
    out[0] = kStx;
    std::memcpy(out.data() + 1, kCommand, sizeof kCommand);
    out[1 + sizeof kCommand] = kEtx;
    out[2 + sizeof kCommand] = reader::ScemtecBcc(kCommand, sizeof kCommand);
    return sizeof kCommand + 3;
}

constexpr SerialLineRow kLine{
    230400, 5, 2048, "SIH900 power off\n", MarkerRequest, reader::FirstScemtecReply};

int32_t Command(CReader& reader, const char* command) {
    return scemtec::Exchange(reader, command, static_cast<int>(std::strlen(command)));
}

// Logs the first `count` bytes of the buffer in readable form, built in its upper half, clear of the frame
// and the reply.
void LogReadable(CReader& reader, const char* prefix, size_t count) {
    char* readable = reinterpret_cast<char*>(reader.m_buffer + kLine.replyMax);
    {
        reader::TextWriter out(readable, CReader::kBufferSize - kLine.replyMax);
        reader::AppendScemtecReadable(out, reader.m_buffer, count);
    }
    reader.Log("%s%s\n", prefix, readable);
}

} // namespace

namespace scemtec {

bool Acknowledged(const CReader& reader) {
    return reader.m_result >= 0 && reader.ReplyByteIs(0, kAck) && reader.ReplyByteIs(7, 'y');
}

namespace {

// The data are the hex digits of `words` words; else the reply is rejected.
bool DataIs(CReader& reader, size_t words) {
    const size_t length = reader.ReplyLength();
    if (length >= kDataStart + kDataTrailer &&
        reader::IsHexWords(reader.m_buffer + kDataStart, length - kDataStart - kDataTrailer, words)) {
        return true;
    }
    reader.RejectReply();
    return false;
}

} // namespace

bool TakeText(CReader& reader, size_t words, char* text) {
    if (!Acknowledged(reader) || !DataIs(reader, words)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendTextGroups(out, reader.m_buffer + kDataStart,
                             reader.ReplyLength() - kDataStart - kDataTrailer);
    return true;
}

bool TakeWords(CReader& reader, int32_t* words, int count) {
    if (!Acknowledged(reader) || !DataIs(reader, static_cast<size_t>(count))) {
        return false;
    }
    reader::HexGroupsToWords(reader.m_buffer + kDataStart, 4 * static_cast<size_t>(count), words,
                             static_cast<size_t>(count));
    return true;
}

bool WriteDone(CReader& reader) {
    return reader.m_result >= 0 && reader.ReplyByteIs(0, kAck) && reader.ReplyByteIs(6, '0');
}

} // namespace scemtec

namespace {

// The reader's own serial line: 0 when open, otherwise the serial port's negative open result.
int32_t OpenLine(CReader& reader, int port) {
    SerialLineState& state = reader.StateOf<SerialLineState>(kScemtecBackend);
    return reader.OpenSerialLine(state.open, state.line, port);
}

void CloseLine(CReader& reader) {
    reader.CloseSerialLine(reader.StateOf<SerialLineState>(kScemtecBackend).open);
}

bool ScanCom(CReader& reader, int port) {
    if (!OpenForScan(reader, OpenLine, port)) {
        return false;
    }
    const int32_t replyLength = Command(reader, "1001");
    reader.m_backend = CReader::BackendScemtec;
    const bool found =
        replyLength > 0 && reader::FindText(reader.m_buffer, reader.ReplyLength(), "SIHX") >= 0;
    return EndScanStep(reader, found ? ScanFind{"SIHX", 0x67} : ScanFind{}, CloseLine);
}

void Disconnect(CReader& reader) {
    Command(reader, "1000");
    CloseLine(reader);
}

int32_t ResetReader(CReader& reader) {
    Command(reader, "1001");
    return std::min(reader.m_result, 0);
}

bool RfOn(CReader& reader) {
    Command(reader, "F00001");
    return scemtec::Acknowledged(reader);
}

bool Inventory(CReader& reader, char* text) {
    // 7 words from EPC word 1.
    Command(reader, "4F38n1000106");
    return scemtec::TakeText(reader, 7, text);
}

bool ReadTid(CReader& reader, char* text) {
    Command(reader, "4F38n2000001");
    return scemtec::TakeText(reader, 2, text);
}

int PieceWords(const CReader&) {
    return 8;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int bank, int address, int count) {
    char command[32];
    std::snprintf(command, sizeof(command), "4F38n%1X%04X%02X", bank, address, count - 1);
    Command(reader, command);
    return scemtec::TakeWords(reader, words, count);
}

bool WriteBank(CReader& reader, int bank, int address, int value) {
    char command[32];
    std::snprintf(command, sizeof(command), "5F38n%1X%04X%04X", bank, address, value & 0xFFFF);
    Command(reader, command);
    return scemtec::WriteDone(reader);
}

} // namespace

int32_t scemtec::Exchange(CReader& reader, const char* command, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kCommandMax);
    reader.m_buffer[0] = kStx;
    std::memcpy(reader.m_buffer + 1, command, count);
    reader.m_buffer[1 + count] = kEtx;
    reader.m_buffer[2 + count] = reader::ScemtecBcc(reader.m_buffer + 1, count);
    const size_t frameLength = count + 3;

    LogReadable(reader, "TX >> ", frameLength);
    if (!reader.SendRequest(reader.StateOf<SerialLineState>(kScemtecBackend).open,
                            {reader.m_buffer, frameLength})) {
        LogReadable(reader, "Rx << ", 0);
        return static_cast<int32_t>(reader.ReplyLength());
    }
    return TakeReply(
        reader, reader.ReadReply([&reader](size_t got) { return EndsWith(reader.m_buffer, got, kEtx, 2); }));
}

int32_t scemtec::TakeReply(CReader& reader, size_t received) {
    received = std::min(received, kLine.replyMax);
    LogReadable(reader, "Rx << ", received);
    // The operations read the reply from its first byte on, line noise before it passed over. Only the first
    // reply counts: one behind it shows that the line is out of step.
    const reader::ScemtecCut cut = reader::CutFirstScemtecReply({reader.m_buffer, received});
    std::memmove(reader.m_buffer, reader.m_buffer + cut.reply.start, cut.reply.length);
    reader.SettleReply(cut.reply.length, received, received - std::min(cut.end, received));
    if (reader.ReplyByteIs(0, kNak)) {
        reader.ReplyRefused();
    }
    return static_cast<int32_t>(reader.ReplyLength());
}

constexpr ReaderProfile kScemtecProfiles[] = {{2, 0x67, "SCEMTEC SIH900"}};

const ReaderBackend kScemtecBackend = {
    .number = CReader::BackendScemtec,
    .name = "scemtec",
    .profiles = kScemtecProfiles,
    .makerBox = {.label = "Scemtec", .cell = 1, .offered = true},
    .comScanSteps = 45,
    .takesBusAddresses = false,
    .makeState = [] { return std::unique_ptr<BackendState>(new SerialLineState(kLine)); },
    .scanCom = ScanCom,
    .scanUsb = nullptr,
    .disconnect = Disconnect,
    .resetReader = ResetReader,
    .setAnticollision = nullptr,
    .resetConfiguration = nullptr,
    .rfOn = RfOn,
    .rfOff = nullptr,
    .triggerOn = nullptr,
    .triggerOff = nullptr,
    .inventory = Inventory,
    .readTid = ReadTid,
    .readEpc = nullptr,
    .pieceWords = PieceWords,
    .beginBankAccess = nullptr,
    .endBankAccess = nullptr,
    .readBankPiece = ReadBankPiece,
    .writeBank = WriteBank,
    // The PC word first; the words read reach past a shorter EPC
    .epcText = {.groups = reader::EpcTextForm::Groups::Words, .lengthByteFirst = false, .pcWordFirst = true},
};
