// Where the reader object writes its console lines. The console window implements it; tests collect the
// lines.
#pragma once

#include <string>

class CConsoleSink {
public:
    virtual ~CConsoleSink() = default;
    // One piece of console output, 8-bit Windows-1252 text; the caller includes its own line ends.
    virtual void AddText(const std::string& text) = 0;
};
