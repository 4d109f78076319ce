#include "MeasurementLog.h"

#include <charconv>
#include <cstdio>

#include "LocalTime.h"

std::string IsoLocalTime(std::time_t time) {
    const std::tm local = platform::LocalTimeOf(time);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length) + platform::UtcOffsetText(time);
}

std::string CelsiusText(double celsius) {
    // to_chars ignores the locale, so a decimal comma can never slip into a data file.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, celsius, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string WordHex(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

namespace {

// Where each field of a CSV line starts, quoted fields (with their commas) taken whole.
std::vector<size_t> FieldStarts(std::string_view line) {
    std::vector<size_t> starts = {0};
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

} // namespace

std::string RowForFile(std::string_view row, std::string_view header, std::string_view fileHeader) {
    const size_t columns = FieldStarts(fileHeader).size();
    const std::vector<size_t> rowStarts = FieldStarts(row);
    const bool earlierHeader = !fileHeader.empty() && fileHeader.size() < header.size() &&
                               header.substr(0, fileHeader.size()) == fileHeader &&
                               header[fileHeader.size()] == ',';
    if (!earlierHeader || rowStarts.size() <= columns) {
        return std::string(row);
    }
    return std::string(row.substr(0, rowStarts[columns] - 1));
}

std::string MeasurementLogRow(const workflows::MeasurementRecord& record) {
    std::string row = IsoLocalTime(record.time) + ",";
    if (record.celsius) {
        row += CelsiusText(*record.celsius) + "," + WordHex(record.raw);
    } else {
        row += ",";
    }
    const std::optional<double> error = record.Error();
    return row + "," + CsvField(record.epc) + "," + CsvField(record.tidText) + "," +
           CsvField(record.readerName) + "," + (error ? CelsiusText(*error) : std::string());
}

std::string BuildTagLogCsv(const TagLog& log, const std::vector<std::string>& statistics) {
    std::string csv = "# EPC: " + log.epcText + "\n";
    csv += "# TID: " + log.tidText + "\n";
    csv += "# Log interval [min]: " + std::to_string(log.logInterval) + "\n";
    csv += "# Startup time [min]: " + std::to_string(log.startupTime) + "\n";
    for (const std::string& line : statistics) {
        csv += "# " + line + "\n";
    }
    csv += "sample,celsius,raw,time\n";
    const LogListing& listing = log.listing;
    for (size_t i = 0; i < listing.temperatures.size(); ++i) {
        char raw[4];
        std::snprintf(raw, sizeof raw, "%02X", i < listing.raw.size() ? listing.raw[i] : 0);
        const std::optional<std::time_t> time = i < log.times.size() ? log.times[i] : std::nullopt;
        csv += std::to_string(i + 1) + "," + CelsiusText(listing.temperatures[i]) + "," + raw + "," +
               (time ? IsoLocalTime(*time) : std::string()) + "\n";
    }
    if (listing.cut) {
        csv += "# The log counter reaches past the log words read: the listing stops there\n";
    }
    return csv;
}
