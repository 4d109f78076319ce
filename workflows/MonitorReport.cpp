#include "MonitorReport.h"

#include "Product.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0) {
        out.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
    }
}

void AppendWordLines(std::string& out, const uint32_t* words, int count) {
    for (int address = 0; address < count; ++address) {
        AppendFormat(out, "%03X - %04X\r\n", static_cast<unsigned>(address), words[address] & 0xFFFFu);
    }
}

void CopyText(char (&destination)[CTagImage::TEXT_BUFFER_SIZE], const std::string& text) {
    const size_t length = std::min(text.size(), CTagImage::TEXT_BUFFER_SIZE - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

const char* BatteryText(const CTagImage& tag) {
    if (tag.m_logStarted && tag.m_cmdStatus == 0) {
        return "\tBatt Error on VBAT\r\n";
    }
    return tag.m_batteryError ? "\tBatt Error\r\n" : "\tBatt OK\r\n";
}

// Log entries that the results run reads: RESERVED words 9 up to the end of the dumped part of the bank.
int LogWordsRead(const CTagImage& tag) {
    const int end = std::clamp(tag.m_reservedWordCount, 0, CTagImage::RESERVED_WORD_COUNT);
    return std::max(0, end - CTagImage::RESERVED_MEASUREMENT_WORD);
}

} // namespace

LogListing ListLogSamples(const CTagImage& tag) {
    LogListing listing;
    const int entriesRead = LogWordsRead(tag);
    const int entries = std::min(tag.m_logCounter, entriesRead);
    listing.cut = tag.m_logCounter > entriesRead;
    for (int k = 0; k < entries; ++k) {
        const uint32_t word = tag.m_reservedWords[CTagImage::RESERVED_MEASUREMENT_WORD + k];
        const double first = tag.RawToCelsius(word & 0xFF);
        const auto list = [&listing](double temperature, uint32_t raw) {
            listing.temperatures.push_back(temperature);
            listing.raw.push_back(static_cast<uint8_t>(raw));
        };
        if (tag.m_outbandMode) {
            list(first, word & 0xFF);
            continue;
        }
        // A raw 0 is an empty slot: it converts to -offset and is left out.
        const double second = tag.RawToCelsius((word >> 8) & 0xFF);
        if (first > -tag.m_tempOffset) {
            list(first, word & 0xFF);
        }
        if (second > -tag.m_tempOffset) {
            list(second, (word >> 8) & 0xFF);
        }
    }
    return listing;
}

TagLog CaptureTagLog(const CTagImage& tag) {
    return {BuildEpcText(tag), BuildTidText(tag),   tag.m_logInterval,
            tag.m_startupTime, ListLogSamples(tag), {}};
}

void TimeLogSamples(TagLog& log, int logCounter, const LogStart& start) {
    const size_t listed = log.listing.temperatures.size();
    log.times.assign(listed, std::nullopt);
    std::string epc = log.epcText;
    std::erase(epc, ' ');
    if (epc.empty() || epc != start.epc || logCounter != start.logCounter) {
        return;
    }
    constexpr std::time_t kMinute = 60;
    const std::time_t first = start.time + static_cast<std::time_t>(log.startupTime) * kMinute;
    for (size_t i = 0; i < listed && (i == 0 || log.logInterval > 0); ++i) {
        log.times[i] = first + static_cast<std::time_t>(i) * log.logInterval * kMinute;
    }
}

std::string BuildEpcText(const CTagImage& tag) {
    const int shown = CTagImage::EpcWordsShown(CTagImage::EpcLengthCode(tag.m_epcWords[1]));
    std::string text;
    for (int i = 0; i < shown; ++i) {
        AppendFormat(text, i == 0 ? "%04X" : " %04X", tag.m_epcWords[2 + i] & 0xFFFFu);
    }
    return text;
}

std::string BuildMachineEpc(const CTagImage& tag) {
    std::string epc = BuildEpcText(tag);
    std::erase(epc, ' ');
    return epc;
}

std::string BuildTidText(const CTagImage& tag) {
    std::string text;
    AppendFormat(text, "%04X %04X", tag.m_tidWords[0] & 0xFFFFu, tag.m_tidWords[1] & 0xFFFFu);
    return text;
}

std::string BuildMonitorReport(CTagImage& tag, const std::tm& now) {
    tag.m_epcLengthCode = CTagImage::EpcLengthCode(tag.m_epcWords[1]);
    CopyText(tag.m_epcText, BuildEpcText(tag));
    CopyText(tag.m_tidText, BuildTidText(tag));

    char date[64];
    if (std::strftime(date, sizeof date, "%d. %b %Y, %H:%M:%S", &now) == 0) {
        date[0] = '\0';
    }

    std::string report;
    AppendFormat(report, "       %s %s\n", PRODUCT_TITLE, PRODUCT_RELEASE);
    report += "\n";
    AppendFormat(report, "                     Date:\t%s\n", date);
    report += "\n";
    report += "                      EPC:\t0x";
    report += tag.m_epcText;
    report += "\n";
    report += "                      TID:\t0x";
    report += tag.m_tidText;
    report += "\n";
    report += "\n";
    AppendFormat(report, "                  Tag ACI:\t0x%02X\n", tag.m_tagAci);
    AppendFormat(report, "                  TAG MID:\t0x%03X\t", tag.m_tagMid);
    report += tag.m_tagMid == CTagImage::MAKER_MID ? "Orvane GmbH\n" : "\n";
    AppendFormat(report, "              Tag Version:\tv%02d.%02d\n", tag.m_tagVersionMajor,
                 tag.m_tagVersionMinor);
    AppendFormat(report, "             Tag Revision:\tv%02d\n", tag.m_tagRevision);
    report += "\n";
    report += "             Log Status:";
    report += tag.m_logStarted ? "\tLogging Started\r\n" : "\tLogging Stopped\r\n";
    AppendFormat(report, "             CMD Status:\t0x%02X\n", tag.m_cmdStatus);
    report += "        Activity Status:";
    report += tag.m_loggingActive ? "\tLogging is Active\r\n" : "\tLogging not Active\r\n";
    report += "          Memory Status:";
    report += tag.m_memoryOverflow ? "\tMemory Overflow\r\n" : "\tMemory OK\r\n";
    report += "           Alarm Status:";
    report += tag.m_alarmOverflow ? "\tAlarm Overflow\r\n" : "\tAlarm not set\r\n";
    report += "         Battery Status:";
    report += BatteryText(tag);
    report += "               Log Mode:";
    report += tag.m_outbandMode ? "\tOutband\r\n" : "\tContinuous\r\n";
    report += "\r\n";
    AppendFormat(report, "               Log Size:\t%6d\r\n", tag.m_logSize);
    AppendFormat(report, "            Log Counter:\t%6d\r\n", tag.m_logCounter);
    report += "\r\n";
    AppendFormat(report, "     Startup Time [min]:\t%6d\r\n", static_cast<int>(tag.m_startupTime));
    AppendFormat(report, "    Log Intervall [min]:\t%6d\r\n", static_cast<int>(tag.m_logInterval));
    AppendFormat(report,
                 "    Temp Slope [\xB0"
                 "C/lsb]:\t%6.2f\r\n",
                 tag.m_tempSlope);
    AppendFormat(report,
                 "       Temp Offset [\xB0"
                 "C]:\t%6.2f\r\n",
                 tag.m_tempOffset);
    report += "\r\n";
    report += "Temp [\xB0"
              "C]\r\n";
    const LogListing listing = ListLogSamples(tag);
    for (double temperature : listing.temperatures) {
        AppendFormat(report, "%5.2f\r\n", temperature);
    }
    if (listing.cut) {
        const int wordsRead = LogWordsRead(tag);
        AppendFormat(report, "(log counter %d, %d log words read: listing stops at RESERVED word %03X)\r\n",
                     tag.m_logCounter, wordsRead,
                     static_cast<unsigned>(CTagImage::RESERVED_MEASUREMENT_WORD + wordsRead - 1));
    }
    report += "\r\n";
    return report;
}

std::string BuildMemoryDump(const CTagImage& tag) {
    const int userLines = std::clamp(tag.m_userWordCount, 0, CTagImage::USER_WORD_COUNT);
    const int reservedLines = std::clamp(tag.m_reservedWordCount, 0, CTagImage::RESERVED_WORD_COUNT);
    std::string dump;
    dump += "EPC Bank:\r\n";
    AppendWordLines(dump, tag.m_epcWords, CTagImage::EPC_WORD_COUNT);
    dump += "\r\n";
    dump += "TID Bank:\r\n";
    AppendWordLines(dump, tag.m_tidWords, CTagImage::TID_WORD_COUNT);
    dump += "\r\n";
    dump += "USER Bank:\r\n";
    AppendWordLines(dump, tag.m_userWords, userLines);
    dump += "\r\n";
    dump += "RESERVED Bank:\r\n";
    AppendWordLines(dump, tag.m_reservedWords, reservedLines);
    dump += "\r\n";
    return dump;
}

namespace {

// The value of `text` as hex digits only (no sign, no prefix); -1 when it holds anything else.
long HexValue(std::string_view text) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    return text.empty() || error != std::errc() || stop != end ? -1 : static_cast<long>(value);
}

// The dump's lines, read one after the other, each without its line end.
class CDumpLines {
public:
    explicit CDumpLines(std::string_view content) : m_rest(content) {}

    int Number() const { return m_number; }
    // False at the end of the content. A last line without its line end keeps a CR it ends with, so that
    // it is never taken for a whole line.
    bool Next(std::string_view& line) {
        if (m_rest.empty()) {
            return false;
        }
        const size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++m_number;
        return true;
    }

private:
    std::string_view m_rest;
    int m_number = 0;
};

std::string LineText(int number) {
    return "line " + std::to_string(number);
}

// One bank: its heading, `count` word lines from address 0, the empty line after them.
std::string ParseBank(CDumpLines& lines, const char* heading, uint32_t* words, int count) {
    std::string_view line;
    const std::string name(heading, std::strlen(heading) - 1); // without the colon
    if (!lines.Next(line)) {
        return "it ends before the " + name;
    }
    if (line != heading) {
        return LineText(lines.Number()) + " should be \"" + heading + "\"";
    }
    for (int address = 0; address < count; ++address) {
        if (!lines.Next(line)) {
            return "it ends inside the " + name + " (" + std::to_string(address) + " of " +
                   std::to_string(count) + " words)";
        }
        const long lineAddress = line.size() == 10 ? HexValue(line.substr(0, 3)) : -1;
        const long word = line.size() == 10 ? HexValue(line.substr(6, 4)) : -1;
        if (lineAddress < 0 || word < 0 || line.substr(3, 3) != " - ") {
            return LineText(lines.Number()) + " is not a word line of the " + name;
        }
        if (lineAddress != address) {
            char expected[12];
            std::snprintf(expected, sizeof expected, "%03X", static_cast<unsigned>(address));
            return LineText(lines.Number()) + " should hold word " + expected + " of the " + name;
        }
        words[address] = static_cast<uint32_t>(word);
    }
    if (!lines.Next(line)) {
        return "it ends after the " + name + " without the empty line that closes it";
    }
    if (!line.empty()) {
        return LineText(lines.Number()) + " should be the empty line after the " + name + "'s " +
               std::to_string(count) + " words";
    }
    return {};
}

} // namespace

std::string ParseMemoryDump(std::string_view content, CTagImage& tag) {
    if (content.size() > kMaxMemoryDumpBytes) {
        return "it is larger than a memory dump can be";
    }
    if (content.find('\0') != std::string_view::npos) {
        return "it is not a text file";
    }
    CTagImage read;
    read.ClearWords();
    CDumpLines lines(content);
    std::string error = ParseBank(lines, "EPC Bank:", read.m_epcWords, CTagImage::EPC_WORD_COUNT);
    if (error.empty()) {
        error = ParseBank(lines, "TID Bank:", read.m_tidWords, CTagImage::TID_WORD_COUNT);
    }
    if (error.empty()) {
        // The TID bank's log size gives how many USER and RESERVED words the dump holds.
        read.DecodeTid();
        error = ParseBank(lines, "USER Bank:", read.m_userWords,
                          std::clamp(read.m_userWordCount, 0, CTagImage::USER_WORD_COUNT));
    }
    if (error.empty()) {
        error = ParseBank(lines, "RESERVED Bank:", read.m_reservedWords,
                          std::clamp(read.m_reservedWordCount, 0, CTagImage::RESERVED_WORD_COUNT));
    }
    std::string_view line;
    if (error.empty() && lines.Next(line)) {
        error = LineText(lines.Number()) + " follows the end of the RESERVED Bank";
    }
    if (!error.empty()) {
        return error;
    }
    std::memcpy(tag.m_epcWords, read.m_epcWords, sizeof tag.m_epcWords);
    std::memcpy(tag.m_tidWords, read.m_tidWords, sizeof tag.m_tidWords);
    std::memcpy(tag.m_userWords, read.m_userWords, sizeof tag.m_userWords);
    std::memcpy(tag.m_reservedWords, read.m_reservedWords, sizeof tag.m_reservedWords);
    tag.DecodeTid();
    return {};
}
