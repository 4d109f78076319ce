// The CAEN reader library as the application calls it. The vendor's library is reached by ordinal; here each
// ordinal is a role with a symbol name of our own in one library file of our own naming (an adapter with
// these names serves a real reader). Shared by the application's call layer and the stand-in that tests load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace caen {

// The tag record: ID bytes from byte 0, the ID length as a signed 16-bit number at byte 16.
constexpr size_t kTagRecordSize = 54;
constexpr size_t kTagIdMax = 16;
constexpr size_t kTagIdLengthOffset = 16;
// Model and serial-number texts are written into kTextSize bytes, NUL included.
constexpr size_t kTextSize = 64;

// The entry points as the library exports them (C linkage).
using ConnectFn = int (*)(int transport, const char* connection, int* handle, const int* option);
using SetupFn = int (*)(int handle, int value);
using DisconnectFn = int (*)(int handle);
using ModelAndSerialFn = int (*)(int handle, char* model, char* serial);
using PowerOnFn = int (*)(int handle, int value);
// `records` receives the library's list of `count` records of kTagRecordSize bytes; the list belongs to the
// library and stays valid until the next inventory or the disconnect of the handle.
using InventoryFn = int (*)(int handle, int source, uint8_t** records, int* count);
using ReadFn = int (*)(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                       uint8_t* buffer);
using WriteFn = int (*)(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                        const uint8_t* data);
} // namespace caen
