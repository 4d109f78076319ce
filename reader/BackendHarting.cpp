// HARTING QRD500 readers: bus frames of the Tarnet codec, sent without byte stuffing on a serial line of
// their own. The exchange hands over a reply only once its checksum holds and it answers the request, in one
// form whatever the reader sent: two preamble bytes, the frame without stuffing, checksum and end byte. Byte
// 5 is the command code, byte 6 the status, data follow from byte 7 up to the checksum; lengths inside the
// data come from the reply itself. What a reply carries after the data its counts announce is not looked at.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>

#include "CReader.h"
#include "CommandCodes.h"
#include "FrameCodec.h"
#include "ReaderText.h"
#include "ReplyFrames.h"
#include "SerialReplies.h"

extern const ReaderBackend kHartingBackend;

namespace {

constexpr size_t kCodeAt = 5;
constexpr size_t kStatusAt = 6;
constexpr size_t kIdLengthAt = 13; // transponder replies: the ID length, then the ID
constexpr size_t kCountAt = 8;     // tag function replies: the byte count, then the bytes
constexpr uint8_t kTransponderCode = 0x41;
constexpr uint8_t kStatusLimit = 0x10;
constexpr uint8_t kErrorStatus = 0x20; // from here on a status reports an error
constexpr uint8_t kTagType = 0x10;
constexpr int kTriggerWaitMs = 300;
constexpr uint8_t kTidBytes = 4;
constexpr uint8_t kEpcBlocks = 8;       // the blocks of an EPC read
constexpr uint8_t kInventoryBlocks = 6; // the blocks of an inventory
// Longest request body; far above every command the readers know.
constexpr size_t kBodyMax = 64;
// The version request (body 02) proves the line in step: its reply code 0x02 answers no other request.
size_t MarkerRequest(uint8_t deviceAddress, uint8_t pcAddress, std::span<uint8_t> out) {
    const uint8_t addressed[] = {deviceAddress, pcAddress, tarnet::kCmdVersion};
    const tarnet::Bytes frame = tarnet::EncodeFrame(addressed, tarnet::Routing{}, tarnet::Stuffing::Off);
    if (frame.size() > out.size()) {
        return 0;
    }
    std::copy(frame.begin(), frame.end(), out.begin());
    return frame.size();
}

constexpr SerialLineRow kLine{115200, 0, 512, "RF800 power off\n", MarkerRequest, reader::FirstHartingReply};

int32_t Exchange(CReader& reader, std::initializer_list<uint8_t> body) {
    return harting::Exchange(reader, body.begin(), static_cast<int>(body.size()));
}

} // namespace

namespace harting {

namespace {

// End of the last reply's data, before checksum and end byte.
size_t DataEnd(const CReader& reader) {
    return reader.ReplyLength() >= 3 ? reader.ReplyLength() - 3 : 0;
}

// The tag function reply counts the `bytes` bytes asked for and carries them; else it is rejected.
bool TagDataIs(CReader& reader, size_t bytes) {
    if (kCountAt < DataEnd(reader) && reader.m_buffer[kCountAt] == bytes &&
        kCountAt + 1 + bytes <= DataEnd(reader)) {
        return true;
    }
    reader.RejectReply();
    return false;
}

// From `blockCountAt` on a transponder reply carries the `blocks` blocks asked for, of one word each (block
// count, type, format, header byte, block size, data); else it is rejected.
bool BlocksAre(CReader& reader, size_t blockCountAt, uint8_t blocks) {
    const uint8_t* reply = reader.m_buffer;
    if (blockCountAt + 5 + 2u * blocks <= DataEnd(reader) && reply[blockCountAt] == blocks &&
        reply[blockCountAt + 4] == 2) {
        return true;
    }
    reader.RejectReply();
    return false;
}

} // namespace

bool StatusOk(const CReader& reader) {
    return reader.m_result >= 0 && kStatusAt < DataEnd(reader) && reader.m_buffer[kStatusAt] <= kStatusLimit;
}

bool TakeInventory(CReader& reader, char* text) {
    if (reader.m_result < 0 || !reader.ReplyByteIs(kCodeAt, kTransponderCode)) {
        return false;
    }
    // The ID length byte and the ID bytes it announces must all lie within the reply's data.
    const uint8_t* reply = reader.m_buffer;
    if (kIdLengthAt >= DataEnd(reader) || kIdLengthAt + 1 + reply[kIdLengthAt] > DataEnd(reader)) {
        reader.RejectReply();
        return false;
    }
    const size_t idLength = reply[kIdLengthAt];
    // Then the blocks asked for.
    const size_t blockCountAt = kIdLengthAt + 1 + idLength;
    if (!BlocksAre(reader, blockCountAt, kInventoryBlocks)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reply + kIdLengthAt, idLength + 1);
    if (idLength != 0) {
        reader.m_tagIdByte = reply[kIdLengthAt + 1];
    }
    return true;
}

bool TakeTid(CReader& reader, char* text) {
    if (!StatusOk(reader) || !TagDataIs(reader, kTidBytes)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reader.m_buffer + kCountAt + 1, kTidBytes);
    return true;
}

bool TakeEpc(CReader& reader, int32_t* words) {
    // After the ID come block count, type, format, header byte and block size, then the blocks: with the
    // 14-byte ID of a 6-word EPC the words are reply bytes 33 to 48.
    if (reader.m_result < 0 || !reader.ReplyByteIs(kCodeAt, kTransponderCode)) {
        return false;
    }
    const uint8_t* reply = reader.m_buffer;
    const size_t blockCountAt = kIdLengthAt + 1 + (kIdLengthAt < DataEnd(reader) ? reply[kIdLengthAt] : 0);
    const size_t wordsAt = blockCountAt + 5;
    if (!BlocksAre(reader, blockCountAt, kEpcBlocks)) {
        return false;
    }
    for (size_t i = 0; i < kEpcBlocks; ++i) {
        words[i] = reply[wordsAt + 2 * i] << 8 | reply[wordsAt + 2 * i + 1];
    }
    return true;
}

bool TakeWords(CReader& reader, int32_t* words, int count) {
    if (!StatusOk(reader) || !TagDataIs(reader, 2 * static_cast<size_t>(count))) {
        return false;
    }
    const uint8_t* data = reader.m_buffer + kCountAt + 1;
    for (int i = 0; i < count; ++i) {
        words[i] = data[2 * i] << 8 | data[2 * i + 1];
    }
    return true;
}

bool WriteDone(CReader& reader) {
    return StatusOk(reader);
}

} // namespace harting

namespace {

// The reader's own serial line: 0 when open, otherwise the serial port's negative open result.
int32_t OpenLine(CReader& reader, int port) {
    SerialLineState& state = reader.StateOf<SerialLineState>(kHartingBackend);
    return reader.OpenSerialLine(state.open, state.line, port);
}

void CloseLine(CReader& reader) {
    reader.CloseSerialLine(reader.StateOf<SerialLineState>(kHartingBackend).open);
}

bool ScanCom(CReader& reader, int port) {
    if (!OpenForScan(reader, OpenLine, port)) {
        return false;
    }
    const int32_t replyLength = Exchange(reader, {0x02});
    reader.m_backend = CReader::BackendHarting;
    const bool found = replyLength > 0 && reader.ReplyByteIs(11, 'r') && reader.ReplyByteIs(12, ' ');
    return EndScanStep(reader, found ? ScanFind{"QRD500 V1.13 (865MHz)", 0x88} : ScanFind{}, CloseLine);
}

void Disconnect(CReader& reader) {
    CloseLine(reader);
}

int32_t ResetReader(CReader& reader) {
    Exchange(reader, {0x01});
    Exchange(reader, {0x81, 0xFF});
    return std::min(reader.m_result, 0);
}

bool RfOn(CReader& reader) {
    Exchange(reader, {0x81, 0xFF});
    return harting::StatusOk(reader);
}

bool TriggerOn(CReader& reader, bool wait) {
    Exchange(reader, {0x85, 0xFF});
    if (!harting::StatusOk(reader)) {
        return false;
    }
    if (wait) {
        // A stop cuts the pause short; the run ends at its next step.
        reader.PauseFor(std::chrono::milliseconds(kTriggerWaitMs));
    }
    return true;
}

bool TriggerOff(CReader& reader) {
    Exchange(reader, {0x85, 0x00});
    return harting::StatusOk(reader);
}

bool Inventory(CReader& reader, char* text) {
    // Read 6 blocks from block 0x42 with an ID of twelve zero bytes.
    Exchange(reader, {0x83, kInventoryBlocks, kTagType, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return harting::TakeInventory(reader, text);
}

bool ReadTid(CReader& reader, char* text) {
    const uint8_t t = static_cast<uint8_t>(reader.m_tagIdByte);
    Exchange(reader, {0x88, kTagType, 0x01, t, 0x10, 0x00, 0x00, 0x02, kTidBytes});
    return harting::TakeTid(reader, text);
}

bool ReadEpc(CReader& reader, int32_t* words) {
    // Read 8 blocks from block 0x40.
    Exchange(reader, {0x83, kEpcBlocks, kTagType, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return harting::TakeEpc(reader, words);
}

int PieceWords(const CReader&) {
    return 8;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int bank, int address, int count) {
    const int byteAddress = 2 * address;
    const uint8_t pieceBytes = static_cast<uint8_t>(2 * count);
    Exchange(reader, {0x88, kTagType, 0x01, static_cast<uint8_t>(reader.m_tagIdByte), 0x10,
                      static_cast<uint8_t>(byteAddress), static_cast<uint8_t>(byteAddress >> 8),
                      static_cast<uint8_t>(bank), pieceBytes});
    return harting::TakeWords(reader, words, count);
}

bool WriteBank(CReader& reader, int bank, int address, int value) {
    const int byteAddress = 2 * address;
    Exchange(reader, {0x88, kTagType, 0x01, static_cast<uint8_t>(reader.m_tagIdByte), 0x11,
                      static_cast<uint8_t>(byteAddress), static_cast<uint8_t>(byteAddress >> 8),
                      static_cast<uint8_t>(bank), 0x02, static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value)});
    return harting::WriteDone(reader);
}

} // namespace

int32_t harting::Exchange(CReader& reader, const uint8_t* body, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kBodyMax);
    uint8_t addressed[kBodyMax + 2];
    addressed[0] = static_cast<uint8_t>(reader.Addresses().device);
    addressed[1] = static_cast<uint8_t>(reader.Addresses().pc);
    std::memcpy(addressed + 2, body, count);
    // The bus frame as the library sends it, but without stuffing: FF FF FD, body, checksum, FE.
    const tarnet::Bytes frame =
        tarnet::EncodeFrame({addressed, count + 2}, tarnet::Routing{}, tarnet::Stuffing::Off);
    if (frame.empty()) {
        // No command code: there is no request to send.
        reader.NothingSent(reader::kResultBadArgument);
        return 0;
    }
    reader.LogBytes("", frame.data(), frame.size(), "<%02X>", "\n");

    if (!reader.SendRequest(reader.StateOf<SerialLineState>(kHartingBackend).open, frame)) {
        return 0;
    }
    reader::BusReplyScanner scanner({static_cast<uint8_t>(reader.Addresses().pc),
                                     static_cast<uint8_t>(reader.Addresses().device),
                                     count > 0 ? body[0] : uint8_t{0}});
    return TakeReply(reader, reader.ReadReply([&](size_t got) {
        return scanner.Scan({reader.m_buffer, got});
    }),
                     scanner);
}

int32_t harting::TakeReply(CReader& reader, size_t received, const reader::BusReplyScanner& scanner) {
    received = std::min(received, kLine.replyMax);
    if (received > 0) {
        reader.LogBytes("", reader.m_buffer, received, "<%02X>", "\n");
    }
    size_t replyLength = 0;
    if (scanner.Found()) {
        // The operations read the reply at fixed positions: two preamble bytes, then the frame in the form
        // whose checksum held, with its checksum and end byte.
        const tarnet::Bytes& reply = scanner.Reply();
        const tarnet::Crc16Value check = tarnet::Crc16(reply);
        reader.m_buffer[replyLength++] = tarnet::kPreamble;
        reader.m_buffer[replyLength++] = tarnet::kPreamble;
        std::memcpy(reader.m_buffer + replyLength, reply.data(), reply.size());
        replyLength += reply.size();
        reader.m_buffer[replyLength++] = check.lo;
        reader.m_buffer[replyLength++] = check.hi;
        reader.m_buffer[replyLength++] = tarnet::kEndByte;
    }
    reader.SettleReply(replyLength, received,
                       scanner.Found() ? received - std::min(scanner.End(), received) : 0);
    if (reader.ReplyLength() > kStatusAt && reader.m_buffer[kStatusAt] >= kErrorStatus) {
        reader.ReplyRefused();
    }
    return static_cast<int32_t>(reader.ReplyLength());
}

constexpr ReaderProfile kHartingProfiles[] = {{3, 0x88, "HARTING QRD500"}};

const ReaderBackend kHartingBackend = {
    .number = CReader::BackendHarting,
    .name = "harting",
    .profiles = kHartingProfiles,
    .makerBox = {.label = "Harting", .cell = 3, .offered = true},
    .comScanSteps = 9,
    .takesBusAddresses = true,
    .makeState = [] { return std::unique_ptr<BackendState>(new SerialLineState(kLine)); },
    .scanCom = ScanCom,
    .scanUsb = nullptr,
    .disconnect = Disconnect,
    .resetReader = ResetReader,
    .setAnticollision = nullptr,
    .resetConfiguration = nullptr,
    .rfOn = RfOn,
    .rfOff = nullptr,
    .triggerOn = TriggerOn,
    .triggerOff = TriggerOff,
    .inventory = Inventory,
    .readTid = ReadTid,
    .readEpc = ReadEpc,
    .pieceWords = PieceWords,
    .beginBankAccess = nullptr,
    .endBankAccess = nullptr,
    .readBankPiece = ReadBankPiece,
    .writeBank = WriteBank,
    // The ID length byte, then the PC word
    .epcText = {.groups = reader::EpcTextForm::Groups::Bytes, .lengthByteFirst = true, .pcWordFirst = true},
};
