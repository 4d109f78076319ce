#include "DynamicLibrary.h"

#include <string>

#include <windows.h>

namespace platform {

void* LoadDynamicLibrary(const char* fileName) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, fileName, -1, nullptr, 0);
    if (length <= 0) {
        return nullptr;
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, fileName, -1, wide.data(), length);
    return ::LoadLibraryExW(wide.c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
