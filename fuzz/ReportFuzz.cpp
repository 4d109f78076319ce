// The tag image and the texts built from it: TID decoding, the log listing, the monitor report, the memory
// dump (and reading it back) and the measurement texts, for any words a tag may hold. Input: the words of the
// TID, EPC, RESERVED and USER banks in that order (two bytes each, high byte first); missing words stay 0.
// The same bytes, read as the text of a dump file, must be refused or read back into a dump of themselves.
#include "FuzzCheck.h"
#include "MeasurementFields.h"
#include "MonitorReport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

namespace {

size_t FillWords(uint32_t* words, size_t count, std::span<const uint8_t>& bytes) {
    size_t i = 0;
    for (; i < count && bytes.size() >= 2; ++i) {
        words[i] = static_cast<uint32_t>(bytes[0] << 8 | bytes[1]);
        bytes = bytes.subspan(2);
    }
    return i;
}

bool Terminated(const char (&text)[CTagImage::TEXT_BUFFER_SIZE]) {
    return std::memchr(text, '\0', sizeof text) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto tag = std::make_unique<CTagImage>();
    std::span<const uint8_t> bytes(data, size);
    FillWords(tag->m_tidWords, CTagImage::TID_WORD_COUNT, bytes);
    FillWords(tag->m_epcWords, CTagImage::EPC_WORD_COUNT, bytes);
    FillWords(tag->m_reservedWords, CTagImage::RESERVED_WORD_COUNT, bytes);
    FillWords(tag->m_userWords, CTagImage::USER_WORD_COUNT, bytes);

    tag->DecodeTid();
    const LogListing listing = ListLogSamples(*tag);
    FUZZ_CHECK(listing.temperatures.size() <= 2 * CTagImage::RESERVED_WORD_COUNT);

    std::tm now{};
    now.tm_year = 125;
    now.tm_mday = 1;
    const std::string report = BuildMonitorReport(*tag, now);
    FUZZ_CHECK(report.find('\0') == std::string::npos);
    FUZZ_CHECK(Terminated(tag->m_epcText) && Terminated(tag->m_tidText));
    FUZZ_CHECK(BuildEpcText(*tag) == tag->m_epcText && BuildTidText(*tag) == tag->m_tidText);

    const std::string dump = BuildMemoryDump(*tag);
    FUZZ_CHECK(dump.find('\0') == std::string::npos);
    auto reread = std::make_unique<CTagImage>();
    FUZZ_CHECK(ParseMemoryDump(dump, *reread).empty());
    FUZZ_CHECK(BuildMemoryDump(*reread) == dump);

    auto fromText = std::make_unique<CTagImage>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ParseMemoryDump(text, *fromText).empty()) {
        // Accepted: the same words and line count, whatever the case of the hex digits and the line ends.
        const std::string again = BuildMemoryDump(*fromText);
        auto twice = std::make_unique<CTagImage>();
        FUZZ_CHECK(ParseMemoryDump(again, *twice).empty() && BuildMemoryDump(*twice) == again);
        FUZZ_CHECK(std::count(again.begin(), again.end(), '\n') ==
                   std::count(text.begin(), text.end(), '\n'));
    }

    if (const std::optional<double> celsius = tag->MeasurementTemperature()) {
        const std::string temperature = FormatTemperature(*celsius);
        FUZZ_CHECK(temperature.find('\0') == std::string::npos);
    }
    return 0;
}
