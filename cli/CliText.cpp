#include "CliText.h"

#include <algorithm>
#include <cstdio>

#include "MeasurementLog.h"
#include "MonitorReport.h"
#include "ReaderText.h"

namespace cli {

namespace {

// Windows-1252 0x80 .. 0x9F; the five undefined values show as their Latin-1 code points.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char16_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string ToUtf8(std::string_view cp1252, bool dropCarriageReturns) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char c : cp1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (dropCarriageReturns && byte == '\r') {
            continue;
        }
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte});
    }
    return out;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string MeasurementText(const workflows::MeasurementRecord& record) {
    std::string row = IsoLocalTime(record.time) + "  ";
    if (!record.celsius) {
        return row + "Stopped with no Count";
    }
    return row + CelsiusText(*record.celsius) +
           " \xC2\xB0"
           "C  " +
           WordHex(record.raw);
}

std::string MeasurementJson(const workflows::MeasurementRecord& record) {
    std::string json = "{\"time\": " + JsonString(IsoLocalTime(record.time));
    if (record.celsius) {
        json += ", \"celsius\": " + CelsiusText(*record.celsius) +
                ", \"raw\": " + JsonString(WordHex(record.raw));
    } else {
        json += ", \"celsius\": null, \"raw\": null";
    }
    return json + ", \"epc\": " + (record.epc.empty() ? "null" : JsonString(record.epc)) + "}";
}

std::string MeasurementCsv(const workflows::MeasurementRecord& record) {
    std::string row = IsoLocalTime(record.time) + ",";
    if (record.celsius) {
        row += CelsiusText(*record.celsius) + "," + WordHex(record.raw);
    } else {
        row += ",";
    }
    return row + "," + record.epc;
}

namespace {

// The report's EPC: its words, the PC word left out.
constexpr reader::EpcTextForm kReportEpcForm = {
    .groups = reader::EpcTextForm::Groups::Words, .lengthByteFirst = false, .pcWordFirst = false};

std::string WordArray(const uint32_t* words, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "\"" : ", \"") + WordHex(static_cast<uint16_t>(words[i])) + "\"";
    }
    return out + "]";
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::string ResultsJson(const CTagImage& tag) {
    const LogListing listing = ListLogSamples(tag);
    std::string temperatures = "[";
    for (size_t i = 0; i < listing.temperatures.size(); ++i) {
        temperatures += (i == 0 ? "" : ", ") + CelsiusText(listing.temperatures[i]);
    }
    temperatures += "]";
    const int userWords = std::clamp(tag.m_userWordCount, 0, CTagImage::USER_WORD_COUNT);
    const int reservedWords = std::clamp(tag.m_reservedWordCount, 0, CTagImage::RESERVED_WORD_COUNT);
    char calibration[64];
    std::snprintf(calibration, sizeof calibration, "\"temp_slope\": %.2f, \"temp_offset\": %.2f",
                  tag.m_tempSlope, tag.m_tempOffset);
    return "{\"banks\": {\"epc\": " + WordArray(tag.m_epcWords, CTagImage::EPC_WORD_COUNT) +
           ", \"tid\": " + WordArray(tag.m_tidWords, CTagImage::TID_WORD_COUNT) +
           ", \"user\": " + WordArray(tag.m_userWords, userWords) +
           ", \"reserved\": " + WordArray(tag.m_reservedWords, reservedWords) + "}" +
           ", \"fields\": {\"epc\": " + JsonString(reader::CanonicalEpc(BuildEpcText(tag), kReportEpcForm)) +
           ", \"tid\": " + JsonString(BuildTidText(tag)) + ", \"aci\": " + std::to_string(tag.m_tagAci) +
           ", \"mid\": " + std::to_string(tag.m_tagMid) +
           ", \"version_major\": " + std::to_string(tag.m_tagVersionMajor) +
           ", \"version_minor\": " + std::to_string(tag.m_tagVersionMinor) +
           ", \"revision\": " + std::to_string(tag.m_tagRevision) +
           ", \"log_started\": " + Bool(tag.m_logStarted) +
           ", \"logging_active\": " + Bool(tag.m_loggingActive) +
           ", \"memory_overflow\": " + Bool(tag.m_memoryOverflow) +
           ", \"alarm_overflow\": " + Bool(tag.m_alarmOverflow) +
           ", \"battery_error\": " + Bool(tag.m_batteryError) +
           ", \"outband_mode\": " + Bool(tag.m_outbandMode) +
           ", \"log_size\": " + std::to_string(tag.m_logSize) +
           ", \"log_counter\": " + std::to_string(tag.m_logCounter) +
           ", \"startup_time\": " + std::to_string(tag.m_startupTime) +
           ", \"log_interval\": " + std::to_string(tag.m_logInterval) + ", " + calibration +
           ", \"cmd_status\": " + std::to_string(tag.m_cmdStatus) + "}" +
           ", \"temperatures\": " + temperatures + ", \"temperatures_cut\": " + Bool(listing.cut) + "}\n";
}

} // namespace cli
