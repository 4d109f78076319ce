// Loading an outside library at run time: dlopen on Linux; on Windows LoadLibraryEx limited to the program's
// folder and the system folder, so that a file of the same name in the current folder is never loaded.
#pragma once

namespace platform {

// The file names of the libraries that the programs load at run time, as this system names them: the bus
// library and the vendor reader libraries (Linux: libTarnet.so.1, libfeisc.so, ...; Windows: Tarnet.dll,
// FeIsc.dll, ...).
struct LibraryFileNames {
    const char* tarnet;
    const char* feisc;
    const char* fecom;
    const char* feusb;
    const char* caen;
};
const LibraryFileNames& LibraryFiles();

// Loads `fileName` from the program's own folders, never from the current folder; nullptr when it does not
// load. Linux: the program's prefix (../lib beside its bin/, then the install's library folder), then the
// bare name through the system search (glibc applies only the caller's RUNPATH to a bare name, and under a
// sanitizer the caller is its runtime). Windows: the folder of the .exe, the library's own dependencies from
// there and the system folder; then the bare name from the program's folder and the system folder.
void* LoadLibraryBesideProgram(const char* fileName);

// The loaded library, or nullptr.
void* LoadDynamicLibrary(const char* fileName);
// The entry point `name`, or nullptr.
void* FindEntryPoint(void* library, const char* name);
void UnloadDynamicLibrary(void* library);

// Keeps the library that holds this code loaded until the process ends. Windows does not let a library wait
// for its own threads while it is being unloaded, so a library that starts one must stay; elsewhere the
// library stops its threads when it is unloaded, and this does nothing.
void KeepThisLibraryLoaded();

} // namespace platform
