// Shared pieces of the reader tests: a console that collects what the reader writes, and COM port numbers
// mapped to the simulators' pseudo-terminals.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "CReader.h"
#include "ConsoleSink.h"
#include "SerialReplies.h"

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

// One read of 8 USER words from word 0 as each serial backend sends it: the exchange's byte count.
// Whether the serial line of backend `backend` is open.
inline bool LineOpen(CReader& reader, int backend) {
    return reader.StateOf<SerialLineState>(*FindBackend(backend)).open != nullptr;
}

inline int32_t ScemtecRead(CReader& reader) {
    return scemtec::Exchange(reader, "4F38n3000007", 12);
}
inline int32_t HartingRead(CReader& reader) {
    const uint8_t body[] = {0x88, 0x10, 0x01, static_cast<uint8_t>(reader.m_tagIdByte), 0x10, 0x00,
                            0x00, 0x03, 16};
    return harting::Exchange(reader, body, sizeof body);
}
inline int32_t MetratecRead(CReader& reader) {
    return metratec::Exchange(reader, "RDT SSL USR 0 8", 15);
}
