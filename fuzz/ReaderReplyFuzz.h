// What the reply fuzz targets of the serial backends share: a reader object whose console checks every line,
// the reply bytes put where the exchange's read puts them, and exact-size blocks for what an operation fills.
#pragma once

#include "CReader.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace fuzz {

// Every console line is one whole line: text up to its newline, nothing inside it that would end it early.
// Where lines come in parts (the FEIG library version lines: name and version, then the verdict), a text may
// leave its line open for the next one to end. Counts the lines that report a failed operation.
class CheckingConsole : public CConsoleSink {
public:
    explicit CheckingConsole(bool linesInParts = false) : m_linesInParts(linesInParts) {}
    void AddText(const std::string& text) override {
        FUZZ_CHECK(!text.empty() && text.size() < CReader::kTextSize);
        FUZZ_CHECK(text.find('\0') == std::string::npos);
        m_lineOpen = text.back() != '\n';
        FUZZ_CHECK(m_linesInParts || !m_lineOpen);
        if (text.starts_with("  Failed (")) {
            ++failures;
        }
    }
    bool LineOpen() const { return m_lineOpen; }
    size_t failures = 0;

private:
    bool m_linesInParts;
    bool m_lineOpen = false;
};

// The one reader object of a run, as an exchange leaves it: the reply's `bytes` at the start of its buffer,
// the rest of the buffer holding what came before.
inline CReader& ReaderWithReceived(std::span<const uint8_t> bytes) {
    static CheckingConsole console;
    static CReader reader(&console);
    std::memset(reader.m_buffer, 0x5A, sizeof reader.m_buffer);
    std::memcpy(reader.m_buffer, bytes.data(), bytes.size());
    return reader;
}

// `count` words as an operation fills them, in a block of exactly their size.
class Words {
public:
    static constexpr uint8_t kFill = 0xA5;
    explicit Words(size_t count) : m_block(count * sizeof(int32_t), kFill), m_count(count) {}
    int32_t* Data() { return reinterpret_cast<int32_t*>(m_block.Data()); }
    // After a passed attempt every word is a 16-bit value; after a failed one none was touched.
    void Check(bool passed) const {
        if (!passed) {
            FUZZ_CHECK(m_block.Untouched(0, m_block.Size(), kFill));
            return;
        }
        for (size_t i = 0; i < m_count; ++i) {
            int32_t word;
            std::memcpy(&word, m_block.Data() + i * sizeof word, sizeof word);
            FUZZ_CHECK(word >= 0 && word <= 0xFFFF);
        }
    }

private:
    ExactBlock m_block;
    size_t m_count;
};

// A text buffer of the size the operations are given; after a passed attempt it holds one terminated text.
class Text {
public:
    Text() : m_block(CReader::kTextSize, 0x7E) {}
    char* Data() { return reinterpret_cast<char*>(m_block.Data()); }
    void Check(bool passed) const {
        const char* text = reinterpret_cast<const char*>(m_block.Data());
        if (passed) {
            FUZZ_CHECK(std::find(text, text + CReader::kTextSize, '\0') != text + CReader::kTextSize);
        } else {
            FUZZ_CHECK(m_block.Untouched(0, m_block.Size(), 0x7E));
        }
    }

private:
    ExactBlock m_block;
};

// What every exchange promises about its result: the count of reply bytes in the buffer, within what came,
// and the reader's result the same count, or a failure code with no reply.
inline void CheckExchange(const CReader& reader, int32_t returned, size_t received) {
    FUZZ_CHECK(reader.ReplyLength() <= received + 5); // HARTING adds the preamble it may have lacked
    if (reader.ReplyLength() > 0) {
        FUZZ_CHECK(reader.m_result == static_cast<int32_t>(reader.ReplyLength()) ||
                   reader.m_result == CReader::kResultErrorReply);
    } else {
        FUZZ_CHECK(returned == 0 && reader.m_result < 0);
    }
}

} // namespace fuzz
