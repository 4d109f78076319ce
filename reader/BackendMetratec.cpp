// METRATEC DeskID UHF readers: CR-terminated ASCII command lines on a serial line of their own. The carrier
// is switched on for each bank operation and off again afterwards unless RfOn had switched it on for good,
// until RfOff.
//
// The protocol has no checksum and echoes nothing of the request. The exchange takes only one whole line, a
// read must bring the hex digits of the words it asks for, and a write's reply starts with "OK", whatever
// follows. A digit changed into another digit on the line cannot be told from a right reply; the late reply
// of an earlier read of the same length is told apart by its content (CReader::ReadConfirmed).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"
#include "ReplyFrames.h"
#include "SerialReplies.h"

extern const ReaderBackend kMetratecBackend;

namespace {

constexpr uint8_t kCr = 0x0D;
// Longest command text of one line; far above every command the readers know.
constexpr size_t kCommandMax = 256;
// The revision request "REV" proves the line in step: its reply names the reader, which no data reply does.
size_t MarkerRequest(uint8_t, uint8_t, std::span<uint8_t> out) {
    static constexpr uint8_t kRequest[] = {'R', 'E', 'V', kCr};
    if (out.size() < sizeof kRequest) {
        return 0;
    }
    std::memcpy(out.data(), kRequest, sizeof kRequest);
    return sizeof kRequest;
}

constexpr SerialLineRow kLine{
    460800, 50, 512, "DeskID power off\n", MarkerRequest, reader::FirstMetratecReply};

struct MetratecState : SerialLineState {
    MetratecState() : SerialLineState(kLine) {}
    bool rfOn = false; // RfOn switched the carrier on for good: bank operations leave it on
    char bank[4]{};    // the bank of the current bank operation: "RES", "EPC", "TID", "USR"
};

MetratecState& State(CReader& reader) {
    return reader.StateOf<MetratecState>(kMetratecBackend);
}

int32_t Command(CReader& reader, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t Command(CReader& reader, const char* format, ...) {
    char command[64];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(command, sizeof(command), format, args);
    va_end(args);
    return metratec::Exchange(reader, command, std::min(length, static_cast<int>(sizeof(command)) - 1));
}

} // namespace

namespace metratec {

namespace {

// The reply line is the hex digits of `words` words (0: of any whole number of words); else it is rejected.
bool LineIsHexWords(CReader& reader, size_t words) {
    // The reply line without its CR.
    const size_t length = reader.ReplyLength() - 1;
    if (reader::IsHexWords(reader.m_buffer, length, words > 0 ? words : length / 4) && length > 0) {
        return true;
    }
    reader.RejectReply();
    return false;
}

} // namespace

bool TakeInventory(CReader& reader, char* text) {
    if (reader.m_result <= 0 || !reader.ReplyStartsWith("E2") || !LineIsHexWords(reader, 0)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendReplyLine(out, reader.m_buffer, reader.ReplyLength());
    if (out.Length() > 0) {
        reader.m_tagIdByte = static_cast<uint8_t>(text[0]);
    }
    return true;
}

bool TakeTid(CReader& reader, char* text) {
    if (reader.m_result <= 0 || !LineIsHexWords(reader, 2)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendReplyLine(out, reader.m_buffer, reader.ReplyLength());
    return true;
}

bool TakeWords(CReader& reader, int32_t* words, int count) {
    if (reader.m_result <= 0 || !LineIsHexWords(reader, static_cast<size_t>(count))) {
        return false;
    }
    reader::HexGroupsToWords(reader.m_buffer, 4 * static_cast<size_t>(count), words,
                             static_cast<size_t>(count));
    return true;
}

bool WriteDone(CReader& reader) {
    return reader.m_result >= 0 && reader.ReplyStartsWith("OK");
}

bool CarrierOnForGood(CReader& reader) {
    return State(reader).rfOn;
}

} // namespace metratec

namespace {

// The reader's own serial line: 0 when open, otherwise the serial port's negative open result.
int32_t OpenLine(CReader& reader, int port) {
    SerialLineState& state = reader.StateOf<SerialLineState>(kMetratecBackend);
    return reader.OpenSerialLine(state.open, state.line, port);
}

void CloseLine(CReader& reader) {
    reader.CloseSerialLine(reader.StateOf<SerialLineState>(kMetratecBackend).open);
}

void Disconnect(CReader& reader) {
    CloseLine(reader);
    // A carrier switched on for good belongs to the reader that is gone.
    State(reader).rfOn = false;
}

bool ScanCom(CReader& reader, int port) {
    if (!OpenForScan(reader, OpenLine, port)) {
        return false;
    }
    const int32_t replyLength = Command(reader, "REV");
    reader.m_backend = CReader::BackendMetratec;
    const bool found =
        replyLength > 0 && reader::FindText(reader.m_buffer, reader.ReplyLength(), "DESKID_UHF") >= 0;
    return EndScanStep(reader, found ? ScanFind{"DeskID UHF", 0xA1} : ScanFind{}, CloseLine);
}

int32_t ResetReader(CReader& reader) {
    Command(reader, "RST");
    Command(reader, "MOD STD ETSI");
    return std::min(reader.m_result, 0);
}

bool RfOn(CReader& reader) {
    if (Command(reader, "SRI ON") <= 0) {
        return false;
    }
    State(reader).rfOn = true;
    return true;
}

// The carrier off again, for the bank operations to switch it for themselves: whatever the reply, RfOn's
// promise no longer holds.
bool RfOff(CReader& reader) {
    State(reader).rfOn = false;
    return Command(reader, "SRI OFF") > 0;
}

bool Inventory(CReader& reader, char* text) {
    // The EPC as hex digits, four per word.
    Command(reader, "INV SSL");
    return metratec::TakeInventory(reader, text);
}

bool ReadTid(CReader& reader, char* text) {
    Command(reader, "RDT SSL TID 0 2");
    return metratec::TakeTid(reader, text);
}

int PieceWords(const CReader&) {
    return 32;
}

void CarrierOn(CReader& reader, int bank) {
    Command(reader, "SRI ON");
    const char* name = bank == 0 ? "RES" : bank == 1 ? "EPC" : bank == 2 ? "TID" : "USR";
    std::memcpy(State(reader).bank, name, sizeof(State(reader).bank));
}

void CarrierOff(CReader& reader) {
    const int32_t result = reader.m_result;
    if (!State(reader).rfOn) {
        Command(reader, "SRI OFF");
    }
    reader.m_result = result;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int, int address, int count) {
    Command(reader, "RDT SSL %3s %X %X", State(reader).bank, address, count);
    return metratec::TakeWords(reader, words, count);
}

bool WriteBank(CReader& reader, int, int address, int value) {
    Command(reader, "WDT SSL %3s %X %04X", State(reader).bank, address, value & 0xFFFF);
    return metratec::WriteDone(reader);
}

} // namespace

int32_t metratec::Exchange(CReader& reader, const char* command, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kCommandMax);
    uint8_t line[kCommandMax + 1];
    std::memcpy(line, command, count);
    line[count] = kCr;
    {
        reader::TextWriter out(reader.m_text, sizeof(reader.m_text));
        out.Add("Tx> ");
        reader::AppendCrShown(out, line, count + 1);
        out.Add("\n");
        reader.EmitText();
    }

    if (!reader.SendRequest(reader.StateOf<SerialLineState>(kMetratecBackend).open, {line, count + 1})) {
        return 0;
    }
    return TakeReply(
        reader, reader.ReadReply([&reader](size_t got) { return EndsWith(reader.m_buffer, got, kCr, 1); }));
}

int32_t metratec::TakeReply(CReader& reader, size_t received) {
    received = std::min(received, kLine.replyMax);
    if (received > 0) {
        reader::TextWriter out(reader.m_text, sizeof(reader.m_text));
        out.Add("Rx> ");
        reader::AppendCrShown(out, reader.m_buffer, received);
        out.Add("\n");
        reader.EmitText();
    }
    reader.SettleReply(reader::IsWholeMetratecLine({reader.m_buffer, received}) ? received : 0, received);
    if (reader.ReplyLength() > 0 && reader::IsMetratecErrorReply(reader.m_buffer, reader.ReplyLength())) {
        reader.m_result = CReader::kResultErrorReply;
        reader.ReplyRefused();
    }
    return reader.m_result == CReader::kResultErrorReply ? reader.m_result
                                                         : static_cast<int32_t>(reader.ReplyLength());
}

constexpr ReaderProfile kMetratecProfiles[] = {{5, 0xA1, "METRATEC DESKID UHF"}};

const ReaderBackend kMetratecBackend = {
    .number = CReader::BackendMetratec,
    .name = "metratec",
    .profiles = kMetratecProfiles,
    .makerBox = {.label = "Metratec", .cell = 5, .offered = false},
    .comScanSteps = 9,
    .takesBusAddresses = false,
    .makeState = [] { return std::unique_ptr<BackendState>(new MetratecState); },
    .scanCom = ScanCom,
    .scanUsb = nullptr,
    .disconnect = Disconnect,
    .resetReader = ResetReader,
    .setAnticollision = nullptr,
    .resetConfiguration = nullptr,
    .rfOn = RfOn,
    .rfOff = RfOff,
    .triggerOn = nullptr,
    .triggerOff = nullptr,
    .inventory = Inventory,
    .readTid = ReadTid,
    .readEpc = nullptr,
    .pieceWords = PieceWords,
    .beginBankAccess = CarrierOn,
    .endBankAccess = CarrierOff,
    .readBankPiece = ReadBankPiece,
    .writeBank = WriteBank,
    // The EPC alone, as the reader sends it
    .epcText = {.groups = reader::EpcTextForm::Groups::None, .lengthByteFirst = false, .pcWordFirst = false},
};
