// CAEN readers through the CAEN library (CCaenLibrary). Without it the backend finds no reader.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CReader.h"
#include "ReaderText.h"

namespace {

constexpr int kSetupValue = 3;
constexpr int kTidBank = 2;
constexpr int kTidBytes = 4;

} // namespace

int32_t CReader::OpenCaen(int port) {
    std::snprintf(m_caenPortText, sizeof(m_caenPortText), "COM%d:115200:N:8:1", port);
    const int32_t result = m_caenLibrary.ConnectReader(m_caenPortText, m_caenHandle);
    if (result == 0) {
        m_caenLibrary.SetupReader(m_caenHandle, kSetupValue);
        m_caenRecord = std::make_unique<uint8_t[]>(caen::kTagRecordSize); // zero-filled
        m_caenTag = m_caenRecord.get();
    } else if (result == CCaenLibrary::kPowerOff) {
        Log("CAEN power off\n");
    } else if (result == CCaenLibrary::kAbsent) {
        Log("CAEN library not installed\n");
    }
    return result;
}

void CReader::CloseCaen() {
    m_result = m_caenLibrary.DisconnectReader(m_caenHandle);
    // The inventory's record list belongs to the library and went with the connection; only our own record is
    // released here.
    m_caenTag = nullptr;
    m_caenRecord.reset();
    m_caenHandle = 0;
}

bool CReader::ScanComCaen(int port) {
    m_fecomPort = OpenCaen(port);
    if (m_fecomPort != 0) {
        ClearConnection();
        return false;
    }
    char model[caen::kTextSize];
    char serial[caen::kTextSize];
    m_feiscReader = 0;
    m_result = m_caenLibrary.ReadModelAndSerial(m_caenHandle, model, serial);
    if (m_result == 0) {
        Log("CAEN Model: %s\n", model);
        Log("CAEN Serial Number: %s\n", serial);
        m_feiscReader = 1;
    }
    m_backend = BackendCaen;
    if (m_feiscReader >= 1) {
        if (std::strncmp(model, "A828EU", 6) == 0) {
            Log("Connected Reader: CAEN A828EU\n");
            MarkConnected(BackendCaen, 0x99);
            return true;
        }
        if (std::strncmp(model, "A829EU", 6) == 0) {
            Log("Connected Reader: CAEN A829EU\n");
            MarkConnected(BackendCaen, 0x9A);
            return true;
        }
    }
    CloseCaen();
    ClearConnection();
    return false;
}

void CReader::DisconnectCaen() {
    CloseCaen();
}

void CReader::ResetReaderCaen() {
    m_result = m_caenLibrary.SetupReader(m_caenHandle, kSetupValue);
}

bool CReader::CaenFailed() {
    if (m_result == 0) {
        return false;
    }
    Log("CAEN Rx: Error %d\n", m_result);
    return true;
}

bool CReader::RfOnCaen() {
    m_result = m_caenLibrary.PowerOnReader(m_caenHandle);
    if (CaenFailed()) {
        return false;
    }
    Log("CAEN Rx: Power On\n");
    return true;
}

bool CReader::InventoryCaen(char* text) {
    uint8_t* records = nullptr;
    int32_t count = 0;
    m_result = m_caenLibrary.InventoryTags(m_caenHandle, records, count);
    if (m_result == 0 && count < 1) {
        m_result = reader::kResultErrorReply;
    }
    if (CaenFailed()) {
        // A list from an earlier inventory is no longer the library's: reads go through our own record again.
        m_caenTag = m_caenRecord.get();
        return false;
    }
    m_caenTag = records;
    int16_t length = 0;
    std::memcpy(&length, m_caenTag + caen::kTagIdLengthOffset, sizeof(length));
    // A length beyond the record's ID field is cut to it.
    const size_t idBytes = std::clamp<int>(length, 0, static_cast<int>(caen::kTagIdMax));
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_caenTag, idBytes);
    Log("CAEN Rx: %s\n", text);
    return true;
}

bool CReader::ReadTidCaen(char* text) {
    m_result = m_caenLibrary.ReadTag(m_caenHandle, m_caenTag, kTidBank, 0, kTidBytes, m_buffer);
    if (CaenFailed()) {
        return false;
    }
    reader::TextWriter out(text, kTextSize);
    reader::AppendHexBytes(out, m_buffer, kTidBytes);
    Log("CAEN Rx: %s\n", text);
    return true;
}

bool CReader::ReadBankPieceCaen(int32_t* words, int bank, int address, int count) {
    const int bytes = 2 * count;
    m_result = m_caenLibrary.ReadTag(m_caenHandle, m_caenTag, bank, 2 * address, bytes, m_buffer);
    if (CaenFailed()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        words[address + i] = m_buffer[2 * i] << 8 | m_buffer[2 * i + 1];
    }
    Log("CAEN Rx: ");
    for (int i = 0; i < bytes; ++i) {
        Log("%02X ", m_buffer[i]);
    }
    Log("\n");
    return true;
}

bool CReader::WriteBankCaen(int bank, int address, int value) {
    m_buffer[0] = static_cast<uint8_t>(value >> 8);
    m_buffer[1] = static_cast<uint8_t>(value);
    Log("CAEN Tx: %02X %02X\n", m_buffer[0], m_buffer[1]);
    m_result = m_caenLibrary.WriteTag(m_caenHandle, m_caenTag, bank, 2 * address, 2, m_buffer);
    return !CaenFailed();
}
