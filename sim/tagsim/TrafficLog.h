// A log of the bytes that pass between the program under test and the simulated reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

namespace tagsim {

enum class TrafficDirection { ToReader, FromReader };

// One log line: seconds since start, direction, the bytes in hex and, beside them, as text with every byte
// outside printable ASCII shown as '.'. Ends with a newline.
std::string FormatTrafficLine(double seconds, TrafficDirection direction, std::span<const uint8_t> bytes);

class TrafficLog {
public:
    // Writes to `file` (not owned unless `owned`), flushing every line so that it can be followed as it
    // grows.
    TrafficLog(std::FILE* file, bool owned);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    void Record(TrafficDirection direction, std::span<const uint8_t> bytes);

private:
    std::mutex m_mutex;
    std::FILE* m_file;
    bool m_owned;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace tagsim
