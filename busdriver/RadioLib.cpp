/*
 * Binds the functions of an outside library at run time and wraps the calls, so that a missing
 * entry point or an escaping exception comes back as QRD_E_RADIOLIB. Load has to succeed before
 * the other operations can work. Received bytes are fetched in two steps, first the number waiting
 * and then that many bytes; DropUntilQuiet repeats these steps to clear old input.
 */
#include "RadioLib.h"

#include "DynamicLibrary.h"
#include "QuietLine.h"
#include "Tarnet.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarnet {

namespace {

// The cast checks nothing: Fn must match the exported function's real signature, or calling it is
// undefined behaviour.
template <typename Fn> void LookUp(void* module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(platform::FindEntryPoint(module, name));
}

// The outside library is foreign code: whatever escapes from it becomes a radio failure.
template <typename Call> int32_t Guarded(Call&& call) {
    try {
        return call();
    } catch (...) {
        return QRD_E_RADIOLIB;
    }
}

} // namespace

void CRadioLib::Forget() {
    m_init = nullptr;
    m_selRadio = nullptr;
    m_sendData = nullptr;
    m_newDataAvailable = nullptr;
    m_receiveData = nullptr;
    m_close = nullptr;
    m_closeRadio = nullptr;
    m_attachedRadios = nullptr;
}

void CRadioLib::Load(const char* fileName) {
    Forget();
    m_module = platform::LoadDynamicLibrary(fileName);
    if (m_module == nullptr) {
        return;
    }
    LookUp(m_module, "MoxLib_Init", m_init);
    LookUp(m_module, "MoxLib_SelRadio", m_selRadio);
    LookUp(m_module, "MoxLib_SendData", m_sendData);
    LookUp(m_module, "MoxLib_NewDataAvailable", m_newDataAvailable);
    LookUp(m_module, "MoxLib_ReceiveData", m_receiveData);
    LookUp(m_module, "MoxLib_Close", m_close);
    LookUp(m_module, "MoxLib_CloseRadio", m_closeRadio);
    LookUp(m_module, "MoxLib_AttachedRadios", m_attachedRadios);
    // A missing init function counts as a failure, just like one that throws or returns anything
    // but 0.
    const int32_t ready = m_init ? Guarded([&] { return m_init(); }) : QRD_E_RADIOLIB;
    if (ready != 0) {
        // The pointers lead into the library's code, so they must be gone before it is unloaded.
        Forget();
        platform::UnloadDynamicLibrary(m_module);
        m_module = nullptr;
    }
}

int32_t CRadioLib::SelRadio(int32_t radio) {
    if (!m_selRadio) {
        return QRD_E_RADIOLIB;
    }
    const int32_t result = Guarded([&] { return m_selRadio(radio); });
    // Only a successful selection is remembered, so CloseRadio acts on the last radio that was
    // really selected, or on 0 before any selection.
    if (result == 0) {
        m_selected = radio;
    }
    return result;
}

int32_t CRadioLib::CloseRadio() {
    if (!m_closeRadio) {
        return QRD_E_RADIOLIB;
    }
    return Guarded([&] { return m_closeRadio(m_selected); });
}

int32_t CRadioLib::AttachedRadios() {
    if (!m_attachedRadios) {
        return QRD_E_RADIOLIB;
    }
    int32_t count = 0;
    const int32_t result = Guarded([&] {
        m_attachedRadios(&count);
        // This 0 says only that no exception escaped; the entry point's own return value is not
        // used, and the count arrives through the pointer.
        return 0;
    });
    return result == 0 ? count : result;
}

int32_t CRadioLib::SendData(std::span<const uint8_t> frame) {
    if (!m_sendData) {
        return QRD_E_RADIOLIB;
    }
    return Guarded([&] { return m_sendData(frame.data(), static_cast<int32_t>(frame.size())); });
}

int32_t CRadioLib::NewDataAvailable(uint32_t& count) {
    // Set before the entry point is tested, so the caller finds 0 even when the call fails.
    count = 0;
    if (!m_newDataAvailable) {
        return QRD_E_RADIOLIB;
    }
    return Guarded([&] {
        m_newDataAvailable(&count);
        return 0;
    });
}

int32_t CRadioLib::ReceiveData(uint8_t* buffer, uint32_t count) {
    if (!m_receiveData) {
        return QRD_E_RADIOLIB;
    }
    return Guarded([&] {
        m_receiveData(buffer, count);
        return 0;
    });
}

bool CRadioLib::DropUntilQuiet(int quietMs, int boundMs) {
    Bytes stale;
    // Gives the number of bytes dropped, 0 when none came in time, or -1 on failure. The library
    // is asked before the deadline is tested, so a wait of 0 still asks once.
    const auto readSome = [&](int waitMs) -> long {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            uint32_t waiting = 0;
            if (NewDataAvailable(waiting) != 0) {
                return -1;
            }
            if (waiting > 0) {
                // A library that announces absurd amounts is read in bounded bites.
                stale.resize(std::min<uint32_t>(waiting, 65536));
                // With 100000 bytes waiting, this call takes 65536 and the next one finds the
                // other 34464.
                return ReceiveData(stale.data(), static_cast<uint32_t>(stale.size())) == 0
                           ? static_cast<long>(stale.size())
                           : -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    return platform::DropUntilQuiet(readSome, quietMs, boundMs) == platform::QuietResult::Quiet;
}

} // namespace tarnet
