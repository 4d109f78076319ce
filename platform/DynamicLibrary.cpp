#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

void* LoadDynamicLibrary(const char* fileName) {
    return ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* FindEntryPoint(void* library, const char* name) {
    return ::dlsym(library, name);
}

void UnloadDynamicLibrary(void* library) {
    ::dlclose(library);
}

void KeepThisLibraryLoaded() {}

} // namespace platform
