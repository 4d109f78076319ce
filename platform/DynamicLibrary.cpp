#include "DynamicLibrary.h"

#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace platform {

namespace {

// The folders of the program's own prefix, relative to its bin/: lib/ holds the build tree's libraries and
// the vendor libraries, the install's library folder (lib/<multiarch>) holds the bus library.
const char* const kOwnFolders[] = {"lib", TAGMETER_LIBRARY_FOLDER};

} // namespace

// The bus library by the file name of its SONAME, which the runtime package holds; the vendor libraries by
// the names their makers' Linux packages would give them.
const LibraryFileNames& LibraryFiles() {
    static const LibraryFileNames names{TARNET_LIBRARY_FILE, "libfeisc.so", "libfecom.so", "libfeusb.so",
                                        "libcaenreader.so"};
    return names;
}

void* LoadLibraryBesideProgram(const char* fileName) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string prefix(exe, static_cast<size_t>(n));
        const size_t slash = prefix.rfind('/');
        if (slash != std::string::npos) {
            prefix.resize(slash);
            prefix += "/../";
            for (const char* folder : kOwnFolders) {
                const std::string path = prefix + folder + "/" + fileName;
                if (void* module = LoadDynamicLibrary(path.c_str())) {
                    return module;
                }
            }
        }
    }
    return LoadDynamicLibrary(fileName);
}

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
