// Loading an outside library at run time: dlopen on Linux; on Windows LoadLibraryEx limited to the program's
// folder and the system folder, so that a file of the same name in the current folder is never loaded.
#pragma once

namespace platform {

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
