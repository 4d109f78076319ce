// The fuzz side of the FEIG and CAEN reader libraries: one shared object that exports the entry points of all
// four library files (they are links to it) and takes every answer from the bytes of the current input, in
// call order. It keeps track of what the reader object opened, so that a run can check that all of it was
// closed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz::vendor {

// The answers of one run. Once they run out, every value is 0 and every byte is 0.
void Start(const uint8_t* data, size_t size);
bool Exhausted();
uint8_t Byte();
// A value of the kind the libraries return (results, handles, counts, lengths): most bytes stand for
// themselves (0 to 239), the rest for codes at the edges (negative, beyond the buffers, the int limits).
int Value();
// A length chosen by Value(), cut to 0..`most`.
size_t Length(size_t most);
// `count` bytes of the answers into `out`.
void Fill(uint8_t* out, size_t count);

// Handles (ports, devices, readers, connections) the library gave out and was not given back.
size_t OpenHandles();

// The tag words as the library handed them back, read from its reply in the reader's wire format: the last
// word a read of this run delivered for (bank, word address); false when the last read that asked for it
// did not deliver it.
bool DeliveredWord(int bank, int address, int& value);
// The last word write the library was asked for in this run; false when none was.
struct WordWrite {
    int bank;
    int address;
    int value;
};
bool LastWrite(WordWrite& write);

} // namespace fuzz::vendor
