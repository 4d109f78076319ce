// Loading an outside library at run time: dlopen on Linux; on Windows LoadLibraryEx limited to the program's
// folder and the system folder, so that a file of the same name in the current folder is never loaded.
#pragma once

namespace platform {

// The loaded library, or nullptr.
void* LoadDynamicLibrary(const char* fileName);
// The entry point `name`, or nullptr.
void* FindEntryPoint(void* library, const char* name);
void UnloadDynamicLibrary(void* library);

} // namespace platform
