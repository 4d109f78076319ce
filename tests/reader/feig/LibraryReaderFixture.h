// What the FEIG and CAEN reader tests share: environment settings for the stand-in libraries that are undone
// when the test ends, and the words of a fresh simulated tag.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderFixture.h"
#include "SimTag.h"

// Everything the console collected, which is then cleared.
inline std::string TakeText(CollectingConsole& console) {
    std::string all = console.All();
    console.texts.clear();
    return all;
}

// Sets environment variables for the test's duration; the stand-ins read them when they are used.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, old] : m_saved) {
            if (old) {
                setenv(name.c_str(), old->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::string& value) {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name) {
        if (m_saved.count(name) == 0) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Count of non-overlapping occurrences of `needle` in `text`.
inline int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// The words that a fresh simulated tag holds, as the stand-ins start every connection with one.
inline std::vector<uint16_t> FreshTagWords(int bank, int first, int count) {
    sim::SimTag tag;
    std::vector<uint16_t> words;
    tag.ReadWords(bank, first, count, words);
    return words;
}
