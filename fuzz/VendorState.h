// What the fuzz-side libraries remember between calls: the input being answered from and the handles given
// out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "VendorAnswers.h"

#include "FuzzCheck.h"

namespace fuzz::vendor {

struct State {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    std::multiset<int> feigPorts;
    std::multiset<int> feigDevices;
    std::multiset<int> feigReaders;
    bool caenConnected = false;
    int caenHandle = 0;
    // The last inventory's record list, in a block of exactly its size: it belongs to the library until the
    // next inventory or the disconnect, so a record used after that is a sanitizer finding.
    std::unique_ptr<ExactBlock> caenRecords;
    // By (bank, word address): the word the last read delivered, or nothing when it delivered none.
    std::map<std::pair<int, int>, std::optional<int>> tagWords;
    std::optional<WordWrite> lastWrite;
};

State& TheState();

// A read asked for the word at (bank, address); `word` is what it delivered, or nothing.
inline void Deliver(int bank, int address, std::optional<int> word) {
    TheState().tagWords[{bank, address}] = word;
}

// Gives out a handle from the answers: 1 or more opens something the caller must give back, anything else
// opened nothing.
inline int GiveOut(std::multiset<int>& handles) {
    const int handle = Value();
    if (handle >= 1) {
        handles.insert(handle);
    }
    return handle;
}

// Takes back one handle the library gave out; a handle it never gave (or already had back) is a finding.
inline void GiveBack(std::multiset<int>& handles, int handle) {
    const auto found = handles.find(handle);
    FUZZ_CHECK(found != handles.end());
    handles.erase(found);
}

} // namespace fuzz::vendor
