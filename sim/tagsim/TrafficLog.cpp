/*
 * Writes timed hex and text lines for relayed bytes to a stream, counting seconds from the log's
 * construction.
 */
#include "TrafficLog.h"

namespace tagsim {

// The bytes 41 0D end the line as "41 0D  |A.|": anything outside printable ASCII becomes a dot.
std::string FormatTrafficLine(double seconds, TrafficDirection direction, std::span<const uint8_t> bytes) {
    char head[48];
    std::snprintf(head, sizeof head, "%10.3f %s", seconds,
                  direction == TrafficDirection::ToReader ? "program -> reader " : "reader  -> program");
    std::string line = head;
    std::string text;
    char hex[4];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
        text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    }
    line += "  |" + text + "|\n";
    return line;
}

TrafficLog::TrafficLog(std::FILE* file, bool owned)
    : m_file(file), m_owned(owned), m_start(std::chrono::steady_clock::now()) {}

TrafficLog::~TrafficLog() {
    // A stream that is not owned, such as standard error, stays open.
    if (m_owned && m_file != nullptr) {
        std::fclose(m_file);
    }
}

void TrafficLog::Record(TrafficDirection direction, std::span<const uint8_t> bytes) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const std::string line = FormatTrafficLine(seconds, direction, bytes);
    // Keeps lines from concurrent callers whole; formatting happens before the lock.
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_file);
    // Flushing each line keeps the log current if the process is killed.
    std::fflush(m_file);
}

} // namespace tagsim
