// The registry of reader backends: one row per reader family, defined in its own Backend*.cpp.
#include <cstring>
#include <iterator>

#include "Backend.h"

extern const ReaderBackend kFeigBackend;
extern const ReaderBackend kScemtecBackend;
extern const ReaderBackend kHartingBackend;
extern const ReaderBackend kCaenBackend;
extern const ReaderBackend kMetratecBackend;
extern const ReaderBackend kTervikBackend;

namespace {

const ReaderBackend* const kBackends[] = {
    &kFeigBackend, &kScemtecBackend, &kHartingBackend, &kCaenBackend, &kMetratecBackend, &kTervikBackend,
};

} // namespace

std::span<const ReaderBackend* const> ReaderBackends() {
    return kBackends;
}

const ReaderBackend* FindBackend(int number) {
    for (const ReaderBackend* backend : kBackends) {
        if (backend->number == number) {
            return backend;
        }
    }
    return nullptr;
}

const ReaderBackend* FindBackendNamed(const char* name) {
    for (const ReaderBackend* backend : kBackends) {
        if (name != nullptr && std::strcmp(backend->name, name) == 0) {
            return backend;
        }
    }
    return nullptr;
}
