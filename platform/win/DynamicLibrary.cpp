#include "DynamicLibrary.h"

#include <string>

#include <windows.h>

#include "WideText.h"

namespace platform {

// Our own library as the Windows build names it; FEIG's as its makers do; the CAEN adapter of our own naming,
// as on Linux.
const LibraryFileNames& LibraryFiles() {
    static const LibraryFileNames names{"Tarnet.dll", "FeIsc.dll", "FeCom.dll", "FEUSB.dll",
                                        "caenreader.dll"};
    return names;
}

void* LoadDynamicLibrary(const char* fileName) {
    return ::LoadLibraryExW(WideFromUtf8(fileName).c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* LoadLibraryBesideProgram(const char* fileName) {
    // Beside the .exe by its absolute path, the DLL's own folder first for its dependencies; then the bare
    // name from the program's folder and the system folder, where a vendor's installer may have put it. Never
    // the current folder.
    const std::wstring folder = ProgramFolder();
    if (!folder.empty()) {
        if (void* module =
                ::LoadLibraryExW((folder + L"\\" + WideFromUtf8(fileName)).c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            return module;
        }
    }
    return LoadDynamicLibrary(fileName);
}

void* FindEntryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadDynamicLibrary(void* library) {
    ::FreeLibrary(static_cast<HMODULE>(library));
}

void KeepThisLibraryLoaded() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&KeepThisLibraryLoaded), &self);
}

} // namespace platform
