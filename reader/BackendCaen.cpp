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
    // The tag record OpenCaen created; m_caenTag points here or into the library's inventory list.
    std::unique_ptr<uint8_t[]> record;
};

CaenState& State(CReader& reader) {
    return reader.StateOf<CaenState>(kCaenBackend);
}

CCaenLibrary& Library(CReader& reader) {
    return State(reader).library;
}

bool ScanCom(CReader& reader, int port) {
    if (!OpenForScan(reader, &CReader::OpenCaen, port)) {
        return false;
    }
    char model[caen::kTextSize];
    char serial[caen::kTextSize];
    reader.m_feiscReader = 0;
    reader.m_result = Library(reader).ReadModelAndSerial(reader.m_caenHandle, model, serial);
    if (reader.m_result == 0) {
        reader.LogLibraryText("CAEN Model: ", model, sizeof model, "\n");
        reader.LogLibraryText("CAEN Serial Number: ", serial, sizeof serial, "\n");
        reader.m_feiscReader = 1;
    }
    reader.m_backend = CReader::BackendCaen;
    ScanFind find;
    if (reader.m_feiscReader >= 1) {
        if (std::strncmp(model, "A828EU", 6) == 0) {
            find = {"CAEN A828EU", 0x99};
        } else if (std::strncmp(model, "A829EU", 6) == 0) {
            find = {"CAEN A829EU", 0x9A};
        }
    }
    return EndScanStep(reader, find, &CReader::CloseCaen);
}

void Disconnect(CReader& reader) {
    reader.CloseCaen();
}

int32_t ResetReader(CReader& reader) {
    reader.m_result = Library(reader).SetupReader(reader.m_caenHandle, kSetupValue);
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
    reader.m_result = Library(reader).PowerOnReader(reader.m_caenHandle);
    if (Failed(reader)) {
        return false;
    }
    reader.Log("CAEN Rx: Power On\n");
    return true;
}

bool Inventory(CReader& reader, char* text) {
    uint8_t* records = nullptr;
    int32_t count = 0;
    reader.m_result = Library(reader).InventoryTags(reader.m_caenHandle, records, count);
    if (reader.m_result == 0 && count < 1) {
        reader.m_result = reader::kResultErrorReply;
    }
    if (Failed(reader)) {
        // A list from an earlier inventory is no longer the library's: reads go through our own record again.
        reader.m_caenTag = State(reader).record.get();
        return false;
    }
    reader.m_caenTag = records;
    int16_t length = 0;
    std::memcpy(&length, reader.m_caenTag + caen::kTagIdLengthOffset, sizeof(length));
    // A length beyond the record's ID field is cut to it.
    const size_t idBytes = std::clamp<int>(length, 0, static_cast<int>(caen::kTagIdMax));
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexBytes(out, reader.m_caenTag, idBytes);
    reader.Log("CAEN Rx: %s\n", text);
    return true;
}

bool ReadTid(CReader& reader, char* text) {
    reader.m_result = Library(reader).ReadTag(reader.m_caenHandle, reader.m_caenTag, kTidBank, 0, kTidBytes,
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
    reader.m_result = Library(reader).ReadTag(reader.m_caenHandle, reader.m_caenTag, bank, 2 * address, bytes,
                                              reader.m_buffer);
    if (Failed(reader)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[address + i] = reader.m_buffer[2 * i] << 8 | reader.m_buffer[2 * i + 1];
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
    reader.m_result = Library(reader).WriteTag(reader.m_caenHandle, reader.m_caenTag, bank, 2 * address, 2,
                                               reader.m_buffer);
    return !Failed(reader);
}

std::unique_ptr<BackendState> MakeState() {
    return std::make_unique<CaenState>();
}

} // namespace

int32_t CReader::OpenCaen(int port) {
    std::snprintf(m_caenPortText, sizeof(m_caenPortText), "COM%d:115200:N:8:1", port);
    const int32_t result = Library(*this).ConnectReader(m_caenPortText, m_caenHandle);
    if (result == 0) {
        Library(*this).SetupReader(m_caenHandle, kSetupValue);
        State(*this).record = std::make_unique<uint8_t[]>(caen::kTagRecordSize); // zero-filled
        m_caenTag = State(*this).record.get();
    } else if (result == CCaenLibrary::kPowerOff) {
        Log("CAEN power off\n");
    } else if (result == CCaenLibrary::kAbsent) {
        Log("CAEN library not installed\n");
    }
    return result;
}

void CReader::CloseCaen() {
    m_result = Library(*this).DisconnectReader(m_caenHandle);
    // The inventory's record list belongs to the library and went with the connection; only our own record is
    // released here.
    m_caenTag = nullptr;
    State(*this).record.reset();
    m_caenHandle = 0;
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
