// Call layer for the Tarnet bus library (libTarnet.so.1), through which the Tervik readers are reached,
// loaded at run time. An entry point that the library lacks stays null and is never called: the backend
// fails the operation instead.
#pragma once

#include <memory>

#include "Tarnet.h"

class CReader;

class CTarnetLibrary {
public:
    CTarnetLibrary(); // loads the library and binds its entry points

    bool IsLoaded() const { return m_module != nullptr; }

    // The library's entry points; null where it lacks one.
    decltype(&QRD_Open) open = nullptr;
    decltype(&QRD_Close) close = nullptr;
    decltype(&QRD_getVersion) getVersion = nullptr;
    decltype(&QRD_Reset) reset = nullptr;
    decltype(&QRD_Inventar) inventar = nullptr;
    decltype(&QRD_OnOff_UHF_carrier) onOffUhfCarrier = nullptr;
    decltype(&QRD_Trigger) trigger = nullptr;
    decltype(&QRD_readBlock) readBlock = nullptr;
    decltype(&QRD_writeBlock) writeBlock = nullptr;
    decltype(&QRD_TagFunction) tagFunction = nullptr;

private:
    struct Unload {
        void operator()(void* module) const;
    };
    std::unique_ptr<void, Unload> m_module; // the bindings go with it
};

// The call layer of `reader`'s Tervik backend.
CTarnetLibrary& TarnetLibraryOf(CReader& reader);
