#include "LibraryLoader.h"

#include <string>
#include <unistd.h>

namespace {

// The folders of the program's own prefix, relative to its bin/: lib/ holds the build tree's libraries and
// the vendor libraries, the install's library folder (lib/<multiarch>) holds the bus library.
const char* const kOwnFolders[] = {"lib", TAGMETER_LIBRARY_FOLDER};

} // namespace

void* LoadLibraryBesideProgram(const char* fileName) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string prefix(exe, static_cast<size_t>(n));
        const size_t slash = prefix.rfind('/');
        if (slash != std::string::npos) {
            prefix.resize(slash);
            prefix += "/../";
            for (const char* folder : kOwnFolders) {
                const std::string path = prefix + folder + "/" + fileName;
                if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                    return module;
                }
            }
        }
    }
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}
