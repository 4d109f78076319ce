// Loading of run-time libraries (the bus library and the vendor reader libraries).
#pragma once

#include <dlfcn.h>

// Loads a shared library from the program's own prefix (../lib, then the install's library folder), then by
// bare name through the system search (glibc applies only the caller's RUNPATH to a bare name, and under a
// sanitizer the caller is its runtime). Never from the current directory. nullptr when none loads.
void* LoadLibraryBesideProgram(const char* fileName);

// Looks up an entry point; a missing library or symbol leaves the pointer null, so it is never called.
template <typename Function> void BindEntry(void* library, const char* name, Function& entry) {
    entry = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}
