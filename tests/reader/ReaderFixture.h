// Shared pieces of the reader tests: a console that collects what the reader writes, and COM port numbers
// mapped to the simulators' pseudo-terminals.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "ConsoleSink.h"

class CollectingConsole : public CConsoleSink {
public:
    void AddText(const std::string& text) override { texts.push_back(text); }
    std::string All() const {
        std::string all;
        for (const std::string& text : texts) {
            all += text;
        }
        return all;
    }
    bool Has(const std::string& text) const {
        for (const std::string& t : texts) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> texts;
};

// Maps COM 1, 2, ... to the given device paths for this test process.
inline void MapComPorts(const std::vector<std::string>& paths) {
    std::string list;
    for (size_t i = 0; i < paths.size(); ++i) {
        list += (i == 0 ? "" : ":") + paths[i];
    }
    setenv("TAGMETER_COM_PORTS", list.c_str(), 1);
}
