// Texts and byte conversions of the reader object: console forms of frames, the text results of the tag
// operations, hex conversions and the reply tests that need no device. Pure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace reader {

// Appends formatted text to a fixed buffer, cutting what does not fit; the buffer stays NUL-terminated.
class TextWriter {
public:
    TextWriter(char* out, size_t capacity);
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddChar(char c);
    size_t Length() const { return m_length; }

private:
    char* m_out;
    size_t m_capacity;
    size_t m_length = 0;
};

// Readable form of a SCEMTEC frame: control bytes 0x00..0x20 and 0x7F by their names ("[STX]"), all others as
// the character itself.
void AppendScemtecReadable(TextWriter& out, const uint8_t* bytes, size_t count);

// "%02X" per byte, single spaces between.
void AppendHexBytes(TextWriter& out, const uint8_t* bytes, size_t count);
// "%02X%02X" per pair of bytes, single spaces between; an odd last byte is left out.
void AppendHexWords(TextWriter& out, const uint8_t* bytes, size_t count);
// Groups of three bytes, "%02X%02X" of the second and third byte of each, single spaces between.
void AppendFeigBlocks(TextWriter& out, const uint8_t* bytes, size_t count);
// The three helpers below copy a device's characters into text; control bytes 0x00..0x1F and 0x7F appear by
// their names in angle brackets ("<CR>", "<NUL>"), so that no byte of a reply can end or break the line.
// The characters in groups of four, single spaces between groups.
void AppendTextGroups(TextWriter& out, const uint8_t* chars, size_t count);
// The characters up to the first CR or the end of the bytes.
void AppendReplyLine(TextWriter& out, const uint8_t* chars, size_t count);
// All the characters, CR shown as "<CR>".
void AppendCrShown(TextWriter& out, const uint8_t* chars, size_t count);

// Bytes of a hex text such as "83 06 10 42": the hex digits in pairs, first digit high, all other characters
// skipped. Returns the count written, at most `capacity`.
size_t HexTextToBytes(const char* text, uint8_t* out, size_t capacity);

// Words of a text read as groups of four hex digits; stops at the first group that is not four hex digits.
// Returns the count of words written, at most `maxWords`.
size_t HexGroupsToWords(const uint8_t* chars, size_t count, int32_t* words, size_t maxWords);

// Whether the text is exactly `words` groups of four hex digits.
bool IsHexWords(const uint8_t* chars, size_t count, size_t words);

// How a reader family writes a tag's EPC in its inventory text.
struct EpcTextForm {
    enum class Groups { Bytes, Words, None }; // "30 08 33 B2", "3008 33B2", "300833B2"
    Groups groups;
    bool lengthByteFirst; // a byte counting the bytes after it leads (the HARTING ID length)
    bool pcWordFirst;     // the protocol-control word leads and announces the EPC's length in words
};

// The EPC of an inventory text in the one form machine-readable outputs use: upper-case hex of the EPC words,
// without the PC word, no blanks ("300833B2DDD9014000000A51"). Empty when the text is not of the form: other
// groups or blanks, a digit that is not hex, a length byte that does not count the bytes after it, fewer
// words than the PC word announces, no EPC word at all.
std::string CanonicalEpc(std::string_view text, const EpcTextForm& form);

// Block check byte of a SCEMTEC frame: STX XOR the command bytes XOR ETX.
uint8_t ScemtecBcc(const uint8_t* command, size_t count);

// A METRATEC reply that reports an error: starting with H, N, I, T, R or P, with "FL" or "CER", or "ACE" CR.
bool IsMetratecErrorReply(const uint8_t* reply, size_t count);

// What an operation's result means, for the console: the reader's own codes by their text, a reader status
// that the bus library passes on by its value, other negative codes as errors of a reader library, positive
// values (the byte count of a reply that failed the operation's test, or a library's status) as a reply not
// accepted.
void AppendResultText(TextWriter& out, int32_t result);

// Position of the first occurrence of `text` in the bytes, or -1.
long FindText(const uint8_t* bytes, size_t count, const char* text);

// A library version "major.minor.patch" weighed as major * 65536 + minor * 256 + patch; false when the text
// does not read as three decimal numbers.
bool VersionWeight(const char* version, long& weight);

} // namespace reader
