#include "CaenLibrary.h"

#include "LibraryLoader.h"

// Pointers are filed by the role in the row, so the order of rows is free. Each role still needs
// its row: with one missing, the last element would be zeroed and stand for Connect with a null
// symbol.
const CCaenLibrary::Entry CCaenLibrary::kEntries[kRoles] = {
    {Connect, 1, "CaenReader_Connect"},
    {Setup, 24, "CaenReader_Setup"},
    {Disconnect, 2, "CaenReader_Disconnect"},
    {ModelAndSerial, 63, "CaenReader_ModelAndSerial"},
    {PowerOn, 35, "CaenReader_PowerOn"},
    {Inventory, 5, "CaenReader_Inventory"},
    {Read, 56, "CaenReader_Read"},
    {Write, 57, "CaenReader_Write"},
};

CCaenLibrary::CCaenLibrary() {
    m_module = platform::LoadLibraryBesideProgram(platform::LibraryFiles().caen);
    if (!m_module) {
        return;
    }
    for (const Entry& entry : kEntries) {
        m_functions[entry.role] = platform::FindEntryPoint(m_module, entry.symbol);
    }
}

CCaenLibrary::~CCaenLibrary() {
    if (m_module) {
        platform::UnloadDynamicLibrary(m_module);
    }
}

int CCaenLibrary::ConnectReader(const char* connection, int32_t& handle) {
    const auto function = Get<caen::ConnectFn>(Connect);
    if (!function) {
        return kAbsent;
    }
    const int option = 3;
    int value = 0;
    const int result = function(0, connection, &value, &option);
    // The library writes to a local, so a failed connect leaves the caller's handle as it was.
    if (result == 0) {
        handle = value;
    }
    return result;
}

int CCaenLibrary::SetupReader(int handle, int value) {
    const auto function = Get<caen::SetupFn>(Setup);
    return function ? function(handle, value) : kAbsent;
}

int CCaenLibrary::DisconnectReader(int handle) {
    const auto function = Get<caen::DisconnectFn>(Disconnect);
    return function ? function(handle) : kAbsent;
}

int CCaenLibrary::ReadModelAndSerial(int handle, char (&model)[caen::kTextSize],
                                     char (&serial)[caen::kTextSize]) {
    // Emptied before the lookup so that the absent return also leaves valid texts.
    model[0] = '\0';
    serial[0] = '\0';
    const auto function = Get<caen::ModelAndSerialFn>(ModelAndSerial);
    if (!function) {
        return kAbsent;
    }
    const int result = function(handle, model, serial);
    // The last byte is overwritten whatever the result, so a text that fills the whole buffer
    // loses its final character but stays terminated.
    model[caen::kTextSize - 1] = '\0';
    serial[caen::kTextSize - 1] = '\0';
    return result;
}

int CCaenLibrary::PowerOnReader(int handle) {
    const auto function = Get<caen::PowerOnFn>(PowerOn);
    return function ? function(handle, 0) : kAbsent;
}

int CCaenLibrary::InventoryTags(int handle, uint8_t*& records, int32_t& count) {
    const auto function = Get<caen::InventoryFn>(Inventory);
    if (!function) {
        return kAbsent;
    }
    uint8_t* list = nullptr;
    int found = 0;
    const int result = function(handle, 0, &list, &found);
    // The list is only the library's answer when the call succeeded.
    records = result == 0 ? list : nullptr;
    // The count follows the pointer, not the result: a successful call that reports 3 tags with a
    // null list still yields 0.
    count = records ? found : 0;
    return result;
}

int CCaenLibrary::ReadTag(int handle, const uint8_t* record, int bank, int byteAddress, int byteCount,
                          uint8_t* buffer) {
    const auto function = Get<caen::ReadFn>(Read);
    // The bank is narrowed to 16 bits for the library, while address and length pass unchanged.
    return function ? function(handle, record, static_cast<int16_t>(bank), byteAddress, byteCount, buffer)
                    : kAbsent;
}

int CCaenLibrary::WriteTag(int handle, const uint8_t* record, int bank, int byteAddress, int byteCount,
                           const uint8_t* data) {
    const auto function = Get<caen::WriteFn>(Write);
    return function ? function(handle, record, static_cast<int16_t>(bank), byteAddress, byteCount, data)
                    : kAbsent;
}
