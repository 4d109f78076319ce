// The reader object's text helpers with any device bytes: texts stay inside their buffers, stay terminated,
// and no byte of a reply ends a text early. Input: the text buffer's capacity, a selector, then the bytes.
#include "FuzzCheck.h"
#include "ReaderText.h"

#include <cstring>
#include <span>
#include <string>

using namespace reader;

namespace {

using Append = void (*)(TextWriter&, const uint8_t*, size_t);
constexpr Append kAppends[] = {AppendScemtecReadable, AppendHexBytes,  AppendHexWords, AppendFeigBlocks,
                               AppendTextGroups,      AppendReplyLine, AppendCrShown};
constexpr size_t kAppendCount = sizeof kAppends / sizeof kAppends[0];

void CheckAppend(Append append, size_t capacity, std::span<const uint8_t> bytes) {
    fuzz::ExactBlock text(capacity, 0x7E);
    TextWriter out(reinterpret_cast<char*>(text.Data()), capacity);
    append(out, bytes.data(), bytes.size());
    if (capacity == 0) {
        FUZZ_CHECK(out.Length() == 0);
        return;
    }
    FUZZ_CHECK(out.Length() < capacity);
    FUZZ_CHECK(text.Data()[out.Length()] == '\0');
    // The whole text is one line: nothing inside it ends it.
    FUZZ_CHECK(std::strlen(reinterpret_cast<const char*>(text.Data())) == out.Length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t capacity = data[0];
    const uint8_t selector = data[1];
    const std::span<const uint8_t> bytes(data + 2, size - 2);

    if (selector < kAppendCount) {
        CheckAppend(kAppends[selector], capacity, bytes);
        return 0;
    }
    // The parsers take NUL-terminated texts and counted bytes.
    const std::string text(bytes.begin(), bytes.end());
    switch (selector % 4) {
    case 0: {
        fuzz::ExactBlock out(capacity, 0);
        FUZZ_CHECK(HexTextToBytes(text.c_str(), out.Data(), capacity) <= capacity);
        break;
    }
    case 1: {
        const size_t maxWords = capacity % 64;
        fuzz::ExactBlock words(maxWords * sizeof(int32_t), 0);
        const size_t n =
            HexGroupsToWords(bytes.data(), bytes.size(), reinterpret_cast<int32_t*>(words.Data()), maxWords);
        FUZZ_CHECK(n <= maxWords && n <= bytes.size() / 4);
        break;
    }
    case 2: {
        IsMetratecErrorReply(bytes.data(), bytes.size());
        ScemtecBcc(bytes.data(), bytes.size());
        // The first `capacity` bytes are sought in the rest.
        const size_t split = std::min(capacity, bytes.size());
        const std::string needle(text.c_str(), std::min(split, std::strlen(text.c_str())));
        const long at = FindText(bytes.data() + split, bytes.size() - split, needle.c_str());
        FUZZ_CHECK(at < 0 || std::memcmp(bytes.data() + split + at, needle.data(), needle.size()) == 0);
        break;
    }
    default: {
        long weight = 0;
        VersionWeight(text.c_str(), weight);
        break;
    }
    }
    return 0;
}
