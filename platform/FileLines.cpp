#include "FileBytes.h"

#include <algorithm>

std::string FirstLineOf(const std::string& path) {
    constexpr size_t kFirstLineMax = 4096;
    std::string content;
    if (!ReadRegularFile(path, kFirstLineMax, content).empty()) {
        return {};
    }
    content.resize(std::min(content.find('\n'), content.size()));
    if (!content.empty() && content.back() == '\r') {
        content.pop_back();
    }
    return content;
}
