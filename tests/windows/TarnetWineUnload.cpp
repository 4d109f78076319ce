// A host that loads Tarnet.dll at run time, as LabVIEW or a C# program may, starts the listener and unloads
// the DLL again while it listens. The unload and the program's end must both return.
#include <cstdio>

#include <windows.h>

int main() {
    HMODULE library = ::LoadLibraryW(L"Tarnet.dll");
    if (library == nullptr) {
        std::printf("FAIL LoadLibraryW (%lu)\n", ::GetLastError());
        return 1;
    }
    using StartListener = int (*)();
    const auto start = reinterpret_cast<StartListener>(
        reinterpret_cast<void*>(::GetProcAddress(library, "QRD_startListener")));
    if (start == nullptr || start() != 0) {
        std::printf("FAIL QRD_startListener\n");
        return 1;
    }
    std::printf("unloaded %d\n", ::FreeLibrary(library) != 0 ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
