// Call layer for the CAEN reader library. The vendor's library is reached by ordinal; here each ordinal is a
// role in one table, resolved by a symbol name of our own in libcaenreader.so, caenreader.dll on Windows (an
// adapter with these names serves a real reader). A missing library or entry point is absent: its wrapper
// calls nothing and returns kAbsent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CaenInterface.h"
#include "ReaderResults.h"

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
    // Result of a call whose library or entry point is not installed.
    static constexpr int kAbsent = reader::kResultMissingFunction;
    // The result that means the reader did not answer the connect.
    static constexpr int kPowerOff = reader::kResultPowerOff;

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

class CReader;

// The tag record through which the CAEN backend of `reader` reaches the tag: its own, or the one of the
// library's last inventory list; nullptr while no reader is connected.
const uint8_t* CaenTagOf(CReader& reader);
