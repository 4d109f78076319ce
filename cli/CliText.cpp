#include "CliText.h"

#include <algorithm>
#include <cmath>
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

namespace {

constexpr char kDegrees[] = " \xC2\xB0"
                            "C";

// "above", "below", or empty when inside the limits (or no limits).
const char* Side(const std::optional<evaluation::Limits>& limits, double celsius) {
    if (!limits || !limits->Outside(celsius)) {
        return "";
    }
    return limits->Above(celsius) ? "above" : "below";
}

std::string Signed(double celsius) {
    return (celsius >= 0 ? "+" : "") + CelsiusText(celsius);
}

} // namespace

std::string MeasurementText(const workflows::MeasurementRecord& record,
                            const std::optional<evaluation::Limits>& limits) {
    std::string row = IsoLocalTime(record.time) + "  ";
    if (!record.celsius) {
        return row + "Stopped with no Count";
    }
    row += CelsiusText(*record.celsius) + kDegrees + "  " + WordHex(record.raw);
    if (const std::optional<double> error = record.Error()) {
        row += "  error " + Signed(*error) + kDegrees;
    }
    const std::string side = Side(limits, *record.celsius);
    return side.empty() ? row : row + "  " + side + " limit";
}

std::string MeasurementJson(const workflows::MeasurementRecord& record,
                            const std::optional<evaluation::Limits>& limits) {
    std::string json = "{\"time\": " + JsonString(IsoLocalTime(record.time));
    if (record.celsius) {
        json += ", \"celsius\": " + CelsiusText(*record.celsius) +
                ", \"raw\": " + JsonString(WordHex(record.raw));
    } else {
        json += ", \"celsius\": null, \"raw\": null";
    }
    json += ", \"epc\": " + (record.epc.empty() ? "null" : JsonString(record.epc));
    if (record.reference) {
        const std::optional<double> error = record.Error();
        json += ", \"error\": " + (error ? CelsiusText(*error) : "null");
    }
    if (limits) {
        const std::string side = record.celsius ? Side(limits, *record.celsius) : "";
        json += ", \"outside\": " + (side.empty() ? "null" : JsonString(side));
    }
    return json + "}";
}

std::string MeasurementCsv(const workflows::MeasurementRecord& record) {
    std::string row = IsoLocalTime(record.time) + ",";
    if (record.celsius) {
        row += CelsiusText(*record.celsius) + "," + WordHex(record.raw);
    } else {
        row += ",";
    }
    const std::optional<double> error = record.Error();
    return row + "," + record.epc + "," + (error ? CelsiusText(*error) : std::string());
}

namespace {

std::string TimeJson(double time, SeriesTime kind) {
    switch (kind) {
    case SeriesTime::Clock:
        return JsonString(IsoLocalTime(static_cast<std::time_t>(time)));
    case SeriesTime::Minutes:
    case SeriesTime::Sample:
        break;
    }
    return std::to_string(static_cast<long long>(time));
}

std::string ClockText(double time) {
    return IsoLocalTime(static_cast<std::time_t>(time));
}

std::string SummaryJson(const evaluation::Summary& summary) {
    return "\"count\": " + std::to_string(summary.count) + ", \"min\": " + CelsiusText(summary.min) +
           ", \"max\": " + CelsiusText(summary.max) + ", \"mean\": " + CelsiusText(summary.mean) +
           ", \"stddev\": " + CelsiusText(summary.stddev);
}

} // namespace

std::string EvaluationJson(const evaluation::Evaluation& evaluation,
                           const std::vector<evaluation::Reading>& readings, SeriesTime time) {
    const bool any = evaluation.celsius.count > 0;
    std::string json = "{" + SummaryJson(evaluation.celsius) +
                       ", \"first\": " + (any ? TimeJson(evaluation.firstTime, time) : "null") +
                       ", \"last\": " + (any ? TimeJson(evaluation.lastTime, time) : "null");
    json += ", \"error\": " + (evaluation.error ? "{" + SummaryJson(*evaluation.error) + "}" : "null");
    if (!evaluation.limits) {
        return json + ", \"limits\": null, \"outside\": 0, \"outside_minutes\": null, \"excursions\": []}";
    }
    json += ", \"limits\": {\"low\": " + CelsiusText(evaluation.limits->low) +
            ", \"high\": " + CelsiusText(evaluation.limits->high) + "}";
    json += ", \"outside\": " + std::to_string(evaluation.outside) + ", \"outside_minutes\": " +
            (evaluation.outsideMinutes ? std::to_string(std::llround(*evaluation.outsideMinutes)) : "null");
    json += ", \"excursions\": [";
    for (size_t i = 0; i < evaluation.excursions.size(); ++i) {
        const evaluation::Excursion& e = evaluation.excursions[i];
        json += std::string(i == 0 ? "" : ", ") + "{\"first\": " + TimeJson(readings[e.first].time, time) +
                ", \"last\": " + TimeJson(readings[e.last].time, time) +
                ", \"samples\": " + std::to_string(e.last - e.first + 1) +
                ", \"side\": " + (e.above ? "\"above\"" : "\"below\"") +
                ", \"extreme\": " + CelsiusText(e.extreme) + "}";
    }
    return json + "]}";
}

std::string EvaluationText(const evaluation::Evaluation& evaluation,
                           const std::vector<evaluation::Reading>& readings, SeriesTime time) {
    std::string (*timeText)(double) = time == SeriesTime::Clock     ? ClockText
                                      : time == SeriesTime::Minutes ? evaluation::MinutesText
                                                                    : evaluation::SampleText;
    std::string text;
    for (const std::string& line : evaluation::EvaluationLines(evaluation, timeText)) {
        text += "  " + ToUtf8(line) + "\n";
    }
    for (const evaluation::Excursion& e : evaluation.excursions) {
        text += std::string("  ") + (e.above ? "Above" : "Below") + " the limits from " +
                timeText(readings[e.first].time) + " to " + timeText(readings[e.last].time) + ": " +
                std::to_string(e.last - e.first + 1) + (e.last == e.first ? " reading" : " readings") +
                ", extreme " + CelsiusText(e.extreme) + kDegrees + "\n";
    }
    return text;
}

std::string MemoryWordsText(int firstWord, const std::vector<uint16_t>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i % 8 == 0) {
            char address[16];
            std::snprintf(address, sizeof address, "%s%03X:", i == 0 ? "" : "\n",
                          static_cast<unsigned>(firstWord + static_cast<int>(i)));
            text += address;
        }
        text += " " + WordHex(words[i]);
    }
    return text + "\n";
}

std::string MemoryWordsJson(const char* bank, int firstWord, const std::vector<uint16_t>& words) {
    std::string json =
        "{\"bank\": " + JsonString(bank) + ", \"word\": " + std::to_string(firstWord) + ", \"words\": [";
    for (size_t i = 0; i < words.size(); ++i) {
        json += (i == 0 ? "\"" : ", \"") + WordHex(words[i]) + "\"";
    }
    return json + "]}\n";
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

std::string ResultsJson(const CTagImage& tag, const std::string& statistics) {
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
           ", \"temperatures\": " + temperatures + ", \"temperatures_cut\": " + Bool(listing.cut) +
           ", \"statistics\": " + statistics + "}\n";
}

} // namespace cli
