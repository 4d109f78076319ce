// Binding the entry points of the run-time libraries (the bus library and the vendor reader libraries),
// loaded with platform::LoadLibraryBesideProgram.
#pragma once

#include "DynamicLibrary.h"

// Looks up an entry point; a missing library or symbol leaves the pointer null, so it is never called.
template <typename Function> void BindEntry(void* library, const char* name, Function& entry) {
    entry = library ? reinterpret_cast<Function>(platform::FindEntryPoint(library, name)) : nullptr;
}
