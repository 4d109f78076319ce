// Small helpers the workflows share: texts the reader wrote, word arrays, the local time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "LocalTime.h"

namespace workflows {

// The text a reader operation wrote into a caller's buffer, never reading past the buffer.
template <size_t N> std::string_view BufferText(const char (&buffer)[N]) {
    size_t length = 0;
    while (length < N && buffer[length] != '\0') {
        ++length;
    }
    return {buffer, length};
}

// The reader object takes word arrays as int32; the tag image keeps the same 32-bit entries unsigned.
inline int32_t* ReaderWords(uint32_t* words) {
    return reinterpret_cast<int32_t*>(words);
}

inline std::tm LocalTime(std::time_t time) {
    return platform::LocalTimeOf(time);
}

} // namespace workflows
