#include "MonitorReport.h"

#include "Product.h"

#include <algorithm>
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
    return {BuildEpcText(tag), BuildTidText(tag), tag.m_logInterval, tag.m_startupTime, ListLogSamples(tag)};
}

std::string BuildEpcText(const CTagImage& tag) {
    const int shown = CTagImage::EpcWordsShown(CTagImage::EpcLengthCode(tag.m_epcWords[1]));
    std::string text;
    for (int i = 0; i < shown; ++i) {
        AppendFormat(text, i == 0 ? "%04X" : " %04X", tag.m_epcWords[2 + i] & 0xFFFFu);
    }
    return text;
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
