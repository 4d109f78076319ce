// Call layer for the CAEN reader library. The vendor's library is reached by ordinal; here each ordinal is a
// role in one table, resolved by a symbol name of our own in libcaenreader.so (an adapter with these names
// serves a real reader). A missing library or entry point is absent: its wrapper calls nothing and returns
// kAbsent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ReaderResults.h"

// The entry points as the library exports them (C linkage).
namespace caen {

// The tag record: ID bytes from byte 0, the ID length as a signed 16-bit number at byte 16.
constexpr size_t kTagRecordSize = 54;
constexpr size_t kTagIdMax = 16;
constexpr size_t kTagIdLengthOffset = 16;
// Model and serial-number texts are written into kTextSize bytes, NUL included.
constexpr size_t kTextSize = 64;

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

class CCaenLibrary {
public:
    // The roles of the library's ordinals.
    enum Role { Connect, Setup, Disconnect, ModelAndSerial, PowerOn, Inventory, Read, Write, kRoles };
    struct Entry {
        Role role;
        int ordinal;        // the ordinal in the vendor's library
        const char* symbol; // our name for it
    };
    static const Entry kEntries[kRoles];
    static constexpr const char* kFileName = "libcaenreader.so";
    // Result of a call whose library or entry point is not installed.
    static constexpr int kAbsent = reader::kResultMissingFunction;
    // The result that means the reader did not answer the connect.
    static constexpr int kPowerOff = -2;

    CCaenLibrary();
    ~CCaenLibrary();
    CCaenLibrary(const CCaenLibrary&) = delete;
    CCaenLibrary& operator=(const CCaenLibrary&) = delete;

    bool IsLoaded() const { return m_module != nullptr; }

    int ConnectReader(const char* connection, int32_t& handle);
    int SetupReader(int handle, int value);
    int DisconnectReader(int handle);
    // Both texts NUL-terminated in buffers of kTextSize bytes; empty when the call is absent.
    int ReadModelAndSerial(int handle, char (&model)[caen::kTextSize], char (&serial)[caen::kTextSize]);
    int PowerOnReader(int handle);
    int InventoryTags(int handle, uint8_t*& records, int32_t& count);
    int ReadTag(int handle, const uint8_t* record, int bank, int byteAddress, int byteCount, uint8_t* buffer);
    int WriteTag(int handle, const uint8_t* record, int bank, int byteAddress, int byteCount,
                 const uint8_t* data);

private:
    template <typename Function> Function Get(Role role) const {
        return reinterpret_cast<Function>(m_functions[role]);
    }
    void* m_module = nullptr;
    void* m_functions[kRoles] = {};
};
