// Tervik QRD500 readers through the Tarnet bus library, bound at run time (CTarnetLibrary). An entry point
// that the library lacks is never called: the operation fails instead.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"
#include "TarnetLibrary.h"

extern const ReaderBackend kTervikBackend;

namespace {

constexpr int32_t kTagType = 5;
constexpr int32_t kTagIdLength = 12;
constexpr int32_t kReaderDeviceType = 3;
constexpr int kTriggerWaitMs = 2000;

// The library and the records its calls fill.
struct TervikState : BackendState {
    CTarnetLibrary library; // loaded with the reader object
    VersionRecord version{};
    CountedBytes trigger{};
    TransponderRecord transponder{};
    CountedBytes tagFunction{};
    uint8_t tagId[12]{}; // the ID the tag commands name: all zero, whichever tag answers
};

TervikState& State(CReader& reader) {
    return reader.StateOf<TervikState>(kTervikBackend);
}

// Copies the block data of the last block read into m_buffer; returns the count of bytes copied.
size_t CopyTransponderBlocks(CReader& reader) {
    TervikState& state = State(reader);
    const size_t bytes =
        std::min<size_t>(2u * state.transponder.blockCount, sizeof(state.transponder.blockData));
    std::memcpy(reader.m_buffer, state.transponder.blockData, bytes);
    return bytes;
}

// The link through the library: 0 when open, otherwise kResultPowerOff.
int32_t OpenBusLink(CReader& reader, int port) {
    TervikState& state = State(reader);
    if (state.library.open != nullptr && state.library.open(port, 115200) == 1) {
        return 0;
    }
    reader.Log("TARNET power off\n");
    return reader::kResultPowerOff;
}

void CloseBusLink(CReader& reader) {
    TervikState& state = State(reader);
    if (state.library.close != nullptr) {
        state.library.close();
    }
}

bool ScanCom(CReader& reader, int port) {
    TervikState& state = State(reader);
    if (state.library.open == nullptr || state.library.close == nullptr ||
        state.library.getVersion == nullptr) {
        reader.ClearConnection();
        return false;
    }
    if (!OpenForScan(reader, OpenBusLink, port)) {
        return false;
    }
    // A failed version request must not pass on what an earlier one left in the record.
    state.version.deviceType = -1;
    const int32_t answer = state.library.getVersion(reader.Addresses().device & 0xFF, 0, &state.version);
    reader.m_backend = CReader::BackendTervik;
    const bool found = answer >= 0 && state.version.deviceType == kReaderDeviceType;
    return EndScanStep(reader, found ? ScanFind{"QRD500 V1.13 (865MHz)", 0xB1} : ScanFind{}, CloseBusLink);
}

void Disconnect(CReader& reader) {
    CloseBusLink(reader);
}

int32_t ResetReader(CReader& reader) {
    TervikState& state = State(reader);
    const int32_t result = state.library.reset != nullptr
                               ? state.library.reset(reader.Addresses().device & 0xFF)
                               : reader::kResultMissingFunction;
    reader.Log("Reader Resetted\n");
    return std::min(result, 0);
}

int PieceWords(const CReader&) {
    return 8;
}

bool RfOn(CReader& reader) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.onOffUhfCarrier != nullptr)) {
        return false;
    }
    reader.m_result = state.library.onOffUhfCarrier(reader.Addresses().device & 0xFF, 0);
    return reader.m_result >= 0;
}

bool TriggerOn(CReader& reader, bool wait) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.trigger != nullptr)) {
        return false;
    }
    reader.m_result = state.library.trigger(reader.Addresses().device & 0xFF, 0, state.trigger);
    if (reader.m_result < 0) {
        return false;
    }
    if (wait) {
        // A stop cuts the pause short; the run ends at its next step.
        reader.PauseFor(std::chrono::milliseconds(kTriggerWaitMs));
    }
    return true;
}

bool TriggerOff(CReader& reader) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.trigger != nullptr)) {
        return false;
    }
    reader.m_result = state.library.trigger(0, -1, state.trigger);
    return reader.m_result >= 0;
}

// Reads `blockCount` blocks from `firstBlock` (bank and word, as the library numbers them) into m_buffer and
// logs them; `copied` receives the count of bytes read. False when the read failed.
bool ReadTagBlocks(CReader& reader, int32_t blockCount, int32_t firstBlock, size_t& copied) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.readBlock != nullptr)) {
        return false;
    }
    // A reply that leaves the record untouched must not pass on the blocks of an earlier one.
    state.transponder.blockCount = 0;
    state.transponder.blockSize = 0;
    reader.m_result = state.library.readBlock(reader.Addresses().device & 0xFF, blockCount, kTagType,
                                              firstBlock, state.tagId, kTagIdLength, &state.transponder);
    copied = CopyTransponderBlocks(reader);
    if (reader.m_result < 0) {
        return false;
    }
    reader.LogBytes("", reader.m_buffer, copied, "<%02X>", "\n");
    // The blocks asked for, one word each as the block addresses count them: any other answer belongs to
    // another request.
    if (state.transponder.blockCount != blockCount || state.transponder.blockSize != 2) {
        reader.m_result = reader::kResultBadReply;
        reader.LogError(reader.m_result);
        return false;
    }
    return true;
}

bool Inventory(CReader& reader, char* text) {
    // 7 words from EPC word 1: the protocol-control word and the EPC.
    size_t copied = 0;
    if (!ReadTagBlocks(reader, 7, 0x41, copied)) {
        return false;
    }
    // The protocol-control word and the EPC words it announces, as far as the 7 words read reach: an EPC
    // length code of 7 announces one word more than they hold.
    const size_t epcBytes = ((reader.m_buffer[0] >> 3) & 7) * 2u;
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reader.m_buffer, std::min(epcBytes + 2, copied));
    return true;
}

bool ReadTid(CReader& reader, char* text) {
    size_t copied = 0;
    if (!ReadTagBlocks(reader, 2, 0x80, copied)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reader.m_buffer, copied);
    return true;
}

bool ReadEpc(CReader& reader, int32_t* words) {
    size_t copied = 0;
    if (!ReadTagBlocks(reader, 8, 0x40, copied)) {
        return false;
    }
    const size_t count = std::min<size_t>(copied / 2, 8);
    for (size_t i = 0; i < count; ++i) {
        words[i] = reader.m_buffer[2 * i] << 8 | reader.m_buffer[2 * i + 1];
    }
    return true;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int bank, int address, int count) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.tagFunction != nullptr)) {
        return false;
    }
    const int byteAddress = 2 * address;
    const uint8_t pieceBytes = static_cast<uint8_t>(2 * count);
    const uint8_t function[5] = {0x10, static_cast<uint8_t>(byteAddress),
                                 static_cast<uint8_t>(byteAddress >> 8), static_cast<uint8_t>(bank),
                                 pieceBytes};
    // A reply without data leaves the buffer as it was; an empty count keeps old bytes from passing as data.
    state.tagFunction[0] = 0;
    reader.m_result = state.library.tagFunction(reader.Addresses().device & 0xFF, kTagType, kTagIdLength,
                                                state.tagId, sizeof(function), function, state.tagFunction);
    if (reader.m_result < 0) {
        return false;
    }
    const size_t counted = std::min<size_t>(state.tagFunction[0], sizeof(state.tagFunction) - 1);
    reader.LogBytes("", state.tagFunction + 1, counted, "<%02X>", "\n");
    // The tag's answer: two bytes of its own, then the bytes asked for from byte 3 of the buffer, the count
    // less two. An answer of another length belongs to another request; the bus library proves its replies'
    // content itself.
    if (counted != 2u + pieceBytes) {
        reader.m_result = reader::kResultBadReply;
        reader.LogError(reader.m_result);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[i] = state.tagFunction[3 + 2 * i] << 8 | state.tagFunction[4 + 2 * i];
    }
    return true;
}

bool WriteBank(CReader& reader, int bank, int address, int value) {
    TervikState& state = State(reader);
    if (!reader.HasEntry(state.library.writeBlock != nullptr)) {
        return false;
    }
    // The block address holds the bank in its two top bits and word addresses 0 to 63 below; a larger address
    // would land in another bank's words.
    if (address < 0 || address > 63 || bank < 0 || bank > 3) {
        reader.m_result = reader::kResultBadArgument;
        return false;
    }
    reader.m_buffer[0] = static_cast<uint8_t>(value >> 8);
    reader.m_buffer[1] = static_cast<uint8_t>(value);
    reader.m_result =
        state.library.writeBlock(reader.Addresses().device & 0xFF, 1, kTagType, (bank * 64 + address) & 0xFF,
                                 2, state.tagId, kTagIdLength, reader.m_buffer);
    if (reader.m_result < 0) {
        return false;
    }
    reader.LogBytes("", reader.m_buffer, 2, "<%02X>", "\n");
    return true;
}

} // namespace

CTarnetLibrary& TarnetLibraryOf(CReader& reader) {
    return State(reader).library;
}

constexpr ReaderProfile kTervikProfiles[] = {{6, 0xB1, "TERVIK QRD500"}};

const ReaderBackend kTervikBackend = {
    .number = CReader::BackendTervik,
    .name = "tervik",
    .profiles = kTervikProfiles,
    .makerBox = {.label = "Tervik", .cell = 4, .offered = true},
    .comScanSteps = 9,
    .takesBusAddresses = true,
    .makeState = [] { return std::unique_ptr<BackendState>(new TervikState); },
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
    // The PC word first
    .epcText = {.groups = reader::EpcTextForm::Groups::Bytes, .lengthByteFirst = false, .pcWordFirst = true},
};
