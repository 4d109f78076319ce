// The CAEN reader library as the fuzz input answers it. Every call after the connect must carry the handle
// the connect gave; a tag record passed to a read or write is read whole, so that a record of a list the
// library has already released is a sanitizer finding.
#include "CaenExports.h"
#include "VendorAnswers.h"
#include "VendorState.h"

#include <algorithm>
#include <cstring>

using namespace fuzz::vendor;

namespace {

constexpr int kRecordsMost = 4096;

void CheckHandle(int handle) {
    FUZZ_CHECK(TheState().caenConnected && handle == TheState().caenHandle);
}

void CheckRecord(const uint8_t* record) {
    FUZZ_CHECK(record != nullptr);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < caen::kTagRecordSize; ++i) {
        sum = sum + record[i];
    }
}

// Reads and writes of tag memory stay within the reader object's buffer.
void CheckAccess(int byteAddress, int byteCount, const uint8_t* buffer) {
    FUZZ_CHECK(buffer != nullptr && byteAddress >= 0 && byteCount >= 0 && byteCount <= 4096);
}

} // namespace

extern "C" {

int CaenReader_Connect(int transport, const char* connection, int* handle, const int* option) {
    FUZZ_CHECK(transport == 0 && connection != nullptr && strnlen(connection, 25) < 25);
    FUZZ_CHECK(handle != nullptr && option != nullptr && *option == 3);
    FUZZ_CHECK(!TheState().caenConnected);
    const int result = Value();
    // The library may write a handle even when the connect failed; only a 0 result opens a connection.
    *handle = Value();
    if (result == 0) {
        TheState().caenConnected = true;
        TheState().caenHandle = *handle;
    }
    return result;
}

int CaenReader_Setup(int handle, int value) {
    CheckHandle(handle);
    FUZZ_CHECK(value == 3);
    return Value();
}

int CaenReader_Disconnect(int handle) {
    CheckHandle(handle);
    TheState().caenConnected = false;
    TheState().caenRecords.reset();
    return Value();
}

int CaenReader_ModelAndSerial(int handle, char* model, char* serial) {
    CheckHandle(handle);
    const int result = Value();
    // Any bytes, terminated or not, within the text size.
    Fill(reinterpret_cast<uint8_t*>(model), Length(caen::kTextSize));
    Fill(reinterpret_cast<uint8_t*>(serial), Length(caen::kTextSize));
    return result;
}

int CaenReader_PowerOn(int handle, int value) {
    CheckHandle(handle);
    FUZZ_CHECK(value == 0);
    return Value();
}

int CaenReader_Inventory(int handle, int source, uint8_t** records, int* count) {
    CheckHandle(handle);
    FUZZ_CHECK(source == 0 && records != nullptr && count != nullptr);
    State& state = TheState();
    state.caenRecords.reset(); // the last list is released with every inventory
    const int result = Value();
    // The list holds as many records as the count says; none for a count below 1, which may also come as
    // a null pointer.
    const int found = std::min(Value(), kRecordsMost);
    const size_t listed = found >= 1 ? static_cast<size_t>(found) : 0;
    if (listed == 0 && (Byte() & 1)) {
        *records = nullptr;
    } else {
        state.caenRecords = std::make_unique<fuzz::ExactBlock>(listed * caen::kTagRecordSize, 0);
        Fill(state.caenRecords->Data(), state.caenRecords->Size());
        *records = state.caenRecords->Data();
    }
    *count = found;
    return result;
}

int CaenReader_Read(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                    uint8_t* buffer) {
    CheckHandle(handle);
    CheckRecord(record);
    CheckAccess(byteAddress, byteCount, buffer);
    FUZZ_CHECK(bank >= 0 && bank <= 3);
    const int result = Value();
    // Failed or not, the library may have written the buffer; its bytes are the words, high byte first.
    Fill(buffer, static_cast<size_t>(byteCount));
    for (int i = 0; i < byteCount / 2; ++i) {
        Deliver(bank, byteAddress / 2 + i, buffer[2 * i] << 8 | buffer[2 * i + 1]);
    }
    return result;
}

int CaenReader_Write(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                     const uint8_t* data) {
    CheckHandle(handle);
    CheckRecord(record);
    CheckAccess(byteAddress, byteCount, data);
    FUZZ_CHECK(bank >= 0 && bank <= 3 && byteCount == 2);
    TheState().lastWrite = WordWrite{bank, byteAddress / 2, data[0] << 8 | data[1]};
    return Value();
}

} // extern "C"
