#include "ReaderText.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ReaderResults.h"

namespace reader {

TextWriter::TextWriter(char* out, size_t capacity) : m_out(out), m_capacity(capacity) {
    if (m_capacity > 0) {
        m_out[0] = '\0';
    }
}

void TextWriter::Add(const char* format, ...) {
    if (m_capacity == 0 || m_length + 1 >= m_capacity) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_out + m_length, m_capacity - m_length, format, args);
    va_end(args);
    if (written > 0) {
        m_length += static_cast<size_t>(written);
        if (m_length > m_capacity - 1) {
            m_length = m_capacity - 1; // cut: vsnprintf wrote what fitted
        }
    }
}

void TextWriter::AddChar(char c) {
    if (m_capacity == 0 || m_length + 1 >= m_capacity) {
        return;
    }
    m_out[m_length++] = c;
    m_out[m_length] = '\0';
}

// Names of the bytes 0x00..0x20; 0x7F is "DEL".
static const char* const kControlNames[33] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",
                                              "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1",
                                              "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB",
                                              "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

static bool IsControl(uint8_t b) {
    return b < 0x20 || b == 0x7F;
}

// Name of a byte 0x00..0x20 or 0x7F.
static const char* ControlName(uint8_t b) {
    return b == 0x7F ? "DEL" : kControlNames[b];
}

// A reply byte in a console line or result text: a control byte (a NUL would end the text there) by its name
// in angle brackets, every other byte as the character itself.
static void AddShown(TextWriter& out, uint8_t b) {
    if (IsControl(b)) {
        out.Add("<%s>", ControlName(b));
    } else {
        out.AddChar(static_cast<char>(b));
    }
}

void AppendScemtecReadable(TextWriter& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b <= 0x20 || b == 0x7F) {
            out.Add("[%s]", ControlName(b));
        } else {
            out.AddChar(static_cast<char>(b));
        }
    }
}

void AppendHexBytes(TextWriter& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out.Add(i == 0 ? "%02X" : " %02X", bytes[i]);
    }
}

void AppendHexWords(TextWriter& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) {
        out.Add(i == 0 ? "%02X%02X" : " %02X%02X", bytes[i], bytes[i + 1]);
    }
}

void AppendFeigBlocks(TextWriter& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 2 < count; i += 3) {
        out.Add(i == 0 ? "%02X%02X" : " %02X%02X", bytes[i + 1], bytes[i + 2]);
    }
}

void AppendTextGroups(TextWriter& out, const uint8_t* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && i % 4 == 0) {
            out.AddChar(' ');
        }
        AddShown(out, chars[i]);
    }
}

void AppendReplyLine(TextWriter& out, const uint8_t* chars, size_t count) {
    for (size_t i = 0; i < count && chars[i] != '\r'; ++i) {
        AddShown(out, chars[i]);
    }
}

void AppendCrShown(TextWriter& out, const uint8_t* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        AddShown(out, chars[i]);
    }
}

static int HexDigit(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

size_t HexTextToBytes(const char* text, uint8_t* out, size_t capacity) {
    size_t count = 0;
    int high = -1;
    for (const char* p = text; *p != '\0' && count < capacity; ++p) {
        const int digit = HexDigit(static_cast<unsigned char>(*p));
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            out[count++] = static_cast<uint8_t>(high << 4 | digit);
            high = -1;
        }
    }
    return count;
}

size_t HexGroupsToWords(const uint8_t* chars, size_t count, int32_t* words, size_t maxWords) {
    size_t n = 0;
    for (size_t i = 0; i + 4 <= count && n < maxWords; i += 4) {
        int32_t word = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int digit = HexDigit(chars[i + k]);
            if (digit < 0) {
                return n;
            }
            word = word << 4 | digit;
        }
        words[n++] = word;
    }
    return n;
}

std::string CanonicalEpc(std::string_view text, const EpcTextForm& form) {
    const size_t groupDigits = form.groups == EpcTextForm::Groups::Bytes   ? 2
                               : form.groups == EpcTextForm::Groups::Words ? 4
                                                                           : 0;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            // Single blanks between whole groups only.
            if (groupDigits == 0 || digits.empty() || digits.size() % groupDigits != 0 ||
                i + 1 == text.size() || text[i + 1] == ' ') {
                return {};
            }
            continue;
        }
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return {};
        }
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A group longer than the form's runs into the next one.
        if (groupDigits != 0 && i + 1 < text.size() && text[i + 1] != ' ' &&
            digits.size() % groupDigits == 0) {
            return {};
        }
    }
    if (digits.size() % 2 != 0) {
        return {};
    }
    std::string_view rest = digits;
    if (form.lengthByteFirst) {
        if (rest.size() < 2 ||
            std::stoul(std::string(rest.substr(0, 2)), nullptr, 16) * 2 != rest.size() - 2) {
            return {};
        }
        rest.remove_prefix(2);
    }
    if (form.pcWordFirst) {
        if (rest.size() < 4) {
            return {};
        }
        const size_t epcDigits = (std::stoul(std::string(rest.substr(0, 4)), nullptr, 16) >> 11) * 4;
        rest.remove_prefix(4);
        if (rest.size() < epcDigits) {
            return {};
        }
        rest = rest.substr(0, epcDigits);
    }
    if (rest.empty() || rest.size() % 4 != 0) {
        return {};
    }
    return std::string(rest);
}

uint8_t ScemtecBcc(const uint8_t* command, size_t count) {
    uint8_t bcc = 0x02;
    for (size_t i = 0; i < count; ++i) {
        bcc ^= command[i];
    }
    return bcc ^ 0x03;
}

static bool StartsWith(const uint8_t* bytes, size_t count, const char* text) {
    const size_t length = std::strlen(text);
    return count >= length && std::memcmp(bytes, text, length) == 0;
}

bool IsMetratecErrorReply(const uint8_t* reply, size_t count) {
    if (count == 0) {
        return false;
    }
    if (std::strchr("HNITRP", reply[0]) != nullptr && reply[0] != '\0') {
        return true;
    }
    return StartsWith(reply, count, "FL") || StartsWith(reply, count, "CER") ||
           StartsWith(reply, count, "ACE\r");
}

long FindText(const uint8_t* bytes, size_t count, const char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + length <= count; ++i) {
        if (std::memcmp(bytes + i, text, length) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool VersionWeight(const char* version, long& weight) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (std::sscanf(version, "%d.%d.%d", &major, &minor, &patch) != 3) {
        return false;
    }
    weight = static_cast<long>(major) * 65536 + static_cast<long>(minor) * 256 + patch;
    return true;
}

bool IsHexWords(const uint8_t* chars, size_t count, size_t words) {
    if (count != 4 * words) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (HexDigit(chars[i]) < 0) {
            return false;
        }
    }
    return true;
}

void AppendResultText(TextWriter& out, int32_t result) {
    // The bus library reports a reader's error status s as -(3000 + s).
    constexpr int32_t kStatusBase = QRD_E_STATUS_BASE;
    if (const char* text = ReaderResultText(result)) {
        out.Add("%s", text);
    } else if (result <= kStatusBase - 0x20 && result >= kStatusBase - 0xFF) {
        out.Add("reader status %02X", kStatusBase - result);
    } else if (result < 0) {
        out.Add("reader library error");
    } else {
        out.Add("reply not accepted");
    }
}

} // namespace reader
