#include "LibraryLoader.h"

#include <string>
#include <unistd.h>

void* LoadLibraryBesideProgram(const char* fileName) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            path.resize(slash);
            path += "/../lib/";
            path += fileName;
            if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                return module;
            }
        }
    }
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}
