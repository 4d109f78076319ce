// Radio transport of the bus: the outside library (libmoxlib.so, moxlib.dll on Windows), loaded once by its
// bare name. Every entry point may be missing; an operation whose entry point is missing or fails gives
// QRD_E_RADIOLIB.
#pragma once

#include "FrameCodec.h"

#include <cstdint>
#include <span>

namespace tarnet {

class CRadioLib {
public:
#ifdef _WIN32
    static constexpr const char* kLibraryName = "moxlib.dll";
#else
    static constexpr const char* kLibraryName = "libmoxlib.so";
#endif

    // Loads the library and its entry points; when "MoxLib_Init" is missing or not ready, nothing stays
    // loaded.
    void Load(const char* fileName = kLibraryName);
    bool Loaded() const {
        return m_module != nullptr;
    }

    int32_t SelRadio(int32_t radio);
    int32_t CloseRadio();
    int32_t AttachedRadios();
    int32_t SendData(std::span<const uint8_t> frame);
    // Number of received bytes waiting in the library, or QRD_E_RADIOLIB.
    int32_t NewDataAvailable(uint32_t& count);
    // Fetches `count` bytes into buffer (which must hold them); 0 or QRD_E_RADIOLIB.
    int32_t ReceiveData(uint8_t* buffer, uint32_t count);
    // Fetches and drops received bytes until none have come for `quietMs` (0: drops what is waiting). False
    // when bytes still arrive `boundMs` after the start. A library that fails counts as quiet.
    bool DropUntilQuiet(int quietMs, int boundMs);

private:
    using InitFn = int32_t (*)();
    using RadioFn = int32_t (*)(int32_t);
    using AttachedFn = int32_t (*)(int32_t*);
    using SendFn = int32_t (*)(const uint8_t*, int32_t);
    using AvailableFn = int32_t (*)(uint32_t*);
    using ReceiveFn = int32_t (*)(uint8_t*, uint32_t);
    using CloseFn = int32_t (*)();

    void Forget();

    void* m_module = nullptr;
    InitFn m_init = nullptr;
    RadioFn m_selRadio = nullptr;
    SendFn m_sendData = nullptr;
    AvailableFn m_newDataAvailable = nullptr;
    ReceiveFn m_receiveData = nullptr;
    CloseFn m_close = nullptr; // looked up, never called
    RadioFn m_closeRadio = nullptr;
    AttachedFn m_attachedRadios = nullptr;
    int32_t m_selected = 0;
};

} // namespace tarnet
