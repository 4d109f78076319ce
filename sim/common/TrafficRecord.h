// What a simulated reader keeps of its traffic for tests to look at. A simulator that serves for hours
// (tagsim, the soak) keeps only the latest part of it, so that its memory stays flat.
#pragma once

#include <cstddef>
#include <iterator>

namespace sim {

// Requests or commands a simulator keeps, and bytes of raw input: far more than any one test looks at.
constexpr size_t kRecordedEntries = 4096;
constexpr size_t kRecordedBytes = 256 * 1024;

// Once `record` holds more than `limit` entries, drops the oldest so that the latest half of the limit stays.
template <typename Record> void KeepLatest(Record& record, size_t limit) {
    if (record.size() > limit) {
        record.erase(record.begin(), std::prev(record.end(), static_cast<std::ptrdiff_t>(limit / 2)));
    }
}

} // namespace sim
