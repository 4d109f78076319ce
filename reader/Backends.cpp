// The registry of reader backends: one row per reader family, defined in its own Backend*.cpp.
#include <cstring>
#include <iterator>

#include "Backend.h"
#include "CReader.h"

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

constexpr ReaderProfile kNoReader = {0, 0x00, "No Reader Connected"};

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

const ReaderProfile& FindProfile(uint8_t typeCode) {
    for (const ReaderBackend* backend : kBackends) {
        for (const ReaderProfile& profile : backend->profiles) {
            if (profile.typeCode == typeCode) {
                return profile;
            }
        }
    }
    return kNoReader;
}

bool OpenForScan(CReader& reader, int32_t (*open)(CReader&, int), int port) {
    if (open(reader, port) != 0) {
        reader.ClearConnection();
        return false;
    }
    return true;
}

bool EndScanStep(CReader& reader, ScanFind find, void (*close)(CReader&)) {
    if (find.name != nullptr) {
        reader.Log("Connected Reader: %s\n", find.name);
        reader.MarkConnected(reader.m_backend, find.typeCode);
        return true;
    }
    close(reader);
    reader.ClearConnection();
    return false;
}
