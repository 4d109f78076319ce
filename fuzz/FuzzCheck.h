// What every fuzz target shares: a check that stops the run with the failed condition, and exact-size blocks
// that let the address sanitizer see a write one byte past a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

// A heap block of exactly `size` bytes, filled with `fill`: one byte past it is a sanitizer finding.
class ExactBlock {
public:
    ExactBlock(size_t size, uint8_t fill) : m_bytes(new uint8_t[size]), m_size(size) {
        std::memset(m_bytes.get(), fill, size);
    }
    uint8_t* Data() { return m_bytes.get(); }
    const uint8_t* Data() const { return m_bytes.get(); }
    size_t Size() const { return m_size; }
    template <typename Record> Record& As() { return *reinterpret_cast<Record*>(m_bytes.get()); }
    // True when bytes [from, to) still hold `fill`.
    bool Untouched(size_t from, size_t to, uint8_t fill) const {
        for (size_t i = from; i < to; ++i) {
            if (m_bytes[i] != fill) {
                return false;
            }
        }
        return true;
    }
    bool Same(const ExactBlock& other) const {
        return m_size == other.m_size && std::memcmp(Data(), other.Data(), m_size) == 0;
    }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size;
};

} // namespace fuzz
