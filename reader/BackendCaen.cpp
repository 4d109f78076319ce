// CAEN readers through the CAEN library (CCaenLibrary, with the tag record, the backend's own state). Without
// it the backend finds no reader.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "CaenLibrary.h"
#include "ReaderText.h"

extern const ReaderBackend kCaenBackend;

namespace {

constexpr int kSetupValue = 3;
constexpr int kTidBank = 2;
constexpr int kTidBytes = 4;

struct CaenState : BackendState {
    CCaenLibrary library; // loaded with the reader object
    char portText[25]{};  // the connection as the library takes it: "COM4:115200:N:8:1"
    int32_t handle = 0;   // the library's handle of the connected reader
    // The tag record OpenCaen created; `tag` points here or into the library's inventory list.
    std::unique_ptr<uint8_t[]> record;
    uint8_t* tag = nullptr;
};

CaenState& State(CReader& reader) {
    return reader.StateOf<CaenState>(kCaenBackend);
}

CCaenLibrary& Library(CReader& reader) {
    return State(reader).library;
}

// The connection to the reader on COM port `port`: 0 when open, otherwise the library's result.
int32_t OpenCaen(CReader& reader, int port) {
    CaenState& state = State(reader);
    std::snprintf(state.portText, sizeof(state.portText), "COM%d:115200:N:8:1", port);
    const int32_t result = state.library.ConnectReader(state.portText, state.handle);
    if (result == 0) {
        state.library.SetupReader(state.handle, kSetupValue);
        state.record = std::make_unique<uint8_t[]>(caen::kTagRecordSize); // zero-filled
        state.tag = state.record.get();
    } else if (result == CCaenLibrary::kPowerOff) {
        reader.Log("CAEN power off\n");
    } else if (result == CCaenLibrary::kAbsent) {
        reader.Log("CAEN library not installed\n");
    }
    return result;
}

void CloseCaen(CReader& reader) {
    CaenState& state = State(reader);
    reader.m_result = state.library.DisconnectReader(state.handle);
    // The inventory's record list belongs to the library and went with the connection; only our own record is
    // released here.
    state.tag = nullptr;
    state.record.reset();
    state.handle = 0;
}

bool ScanCom(CReader& reader, int port) {
    if (!OpenForScan(reader, OpenCaen, port)) {
        return false;
    }
    char model[caen::kTextSize];
    char serial[caen::kTextSize];
    reader.m_result = Library(reader).ReadModelAndSerial(State(reader).handle, model, serial);
    const bool identified = reader.m_result == 0;
    if (identified) {
        reader.LogLibraryText("CAEN Model: ", model, sizeof model, "\n");
        reader.LogLibraryText("CAEN Serial Number: ", serial, sizeof serial, "\n");
    }
    reader.m_backend = CReader::BackendCaen;
    ScanFind find;
    if (identified) {
        if (std::strncmp(model, "A828EU", 6) == 0) {
            find = {"CAEN A828EU", 0x99};
        } else if (std::strncmp(model, "A829EU", 6) == 0) {
            find = {"CAEN A829EU", 0x9A};
        }
    }
    return EndScanStep(reader, find, CloseCaen);
}

void Disconnect(CReader& reader) {
    CloseCaen(reader);
}

int32_t ResetReader(CReader& reader) {
    reader.m_result = Library(reader).SetupReader(State(reader).handle, kSetupValue);
    return reader.m_result;
}

int PieceWords(const CReader&) {
    return 32;
}

bool Failed(CReader& reader) {
    if (reader.m_result == 0) {
        return false;
    }
    reader.Log("CAEN Rx: Error %d\n", reader.m_result);
    return true;
}

bool RfOn(CReader& reader) {
    reader.m_result = Library(reader).PowerOnReader(State(reader).handle);
    if (Failed(reader)) {
        return false;
    }
    reader.Log("CAEN Rx: Power On\n");
    return true;
}

bool Inventory(CReader& reader, char* text) {
    uint8_t* records = nullptr;
    int32_t count = 0;
    reader.m_result = Library(reader).InventoryTags(State(reader).handle, records, count);
    if (reader.m_result == 0 && count < 1) {
        reader.m_result = reader::kResultErrorReply;
    }
    if (Failed(reader)) {
        // A list from an earlier inventory is no longer the library's: reads go through our own record again.
        State(reader).tag = State(reader).record.get();
        return false;
    }
    State(reader).tag = records;
    int16_t length = 0;
    std::memcpy(&length, State(reader).tag + caen::kTagIdLengthOffset, sizeof(length));
    // A length beyond the record's ID field is cut to it.
    const size_t idBytes = std::clamp<int>(length, 0, static_cast<int>(caen::kTagIdMax));
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, State(reader).tag, idBytes);
    reader.Log("CAEN Rx: %s\n", text);
    return true;
}

bool ReadTid(CReader& reader, char* text) {
    reader.m_result = Library(reader).ReadTag(State(reader).handle, State(reader).tag, kTidBank, 0, kTidBytes,
                                              reader.m_buffer);
    if (Failed(reader)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reader.m_buffer, kTidBytes);
    reader.Log("CAEN Rx: %s\n", text);
    return true;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int bank, int address, int count) {
    const int bytes = 2 * count;
    reader.m_result = Library(reader).ReadTag(State(reader).handle, State(reader).tag, bank, 2 * address,
                                              bytes, reader.m_buffer);
    if (Failed(reader)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[i] = reader.m_buffer[2 * i] << 8 | reader.m_buffer[2 * i + 1];
    }
    reader.Log("CAEN Rx: ");
    for (int i = 0; i < bytes; ++i) {
        reader.Log("%02X ", reader.m_buffer[i]);
    }
    reader.Log("\n");
    return true;
}

bool WriteBank(CReader& reader, int bank, int address, int value) {
    reader.m_buffer[0] = static_cast<uint8_t>(value >> 8);
    reader.m_buffer[1] = static_cast<uint8_t>(value);
    reader.Log("CAEN Tx: %02X %02X\n", reader.m_buffer[0], reader.m_buffer[1]);
    reader.m_result = Library(reader).WriteTag(State(reader).handle, State(reader).tag, bank, 2 * address, 2,
                                               reader.m_buffer);
    return !Failed(reader);
}

std::unique_ptr<BackendState> MakeState() {
    return std::make_unique<CaenState>();
}

} // namespace

const uint8_t* CaenTagOf(CReader& reader) {
    return State(reader).tag;
}

constexpr ReaderProfile kCaenProfiles[] = {{4, 0x99, "CAEN A828EU"}, {4, 0x9A, "CAEN A829EU"}};

const ReaderBackend kCaenBackend = {
    .number = CReader::BackendCaen,
    .name = "caen",
    .profiles = kCaenProfiles,
    .makerBox = {.label = "CAEN", .cell = 2, .offered = false},
    .comScanSteps = 9,
    .takesBusAddresses = false,
    .makeState = MakeState,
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
    // The tag ID as the library gives it: the EPC alone
    .epcText = {.groups = reader::EpcTextForm::Groups::Bytes, .lengthByteFirst = false, .pcWordFirst = false},
};
