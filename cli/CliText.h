// Texts of tagmeter-cli: the program's 8-bit texts for a UTF-8 terminal, measurement rows, JSON pieces.
#pragma once

#include <string>
#include <string_view>

#include "MeasurementRecord.h"

class CTagImage;

namespace cli {

// Windows-1252 text (the program's texts) as UTF-8; with `dropCarriageReturns` the CR of CR LF line ends go.
std::string ToUtf8(std::string_view cp1252, bool dropCarriageReturns = false);

// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);

// One measurement row. Text: time, temperature with two decimals and the raw word in hex (or "Stopped with no
// Count"); JSON: {"time": ..., "celsius": ..., "raw": ..., "epc": ...}; CSV: time,celsius,raw,epc. The EPC is
// the machine-readable form (null or empty when unknown).
std::string MeasurementText(const workflows::MeasurementRecord& record);
std::string MeasurementJson(const workflows::MeasurementRecord& record);
std::string MeasurementCsv(const workflows::MeasurementRecord& record);
inline constexpr char kCsvHeader[] = "time,celsius,raw,epc";

// The results of a whole-tag read as one JSON object and a line end: the four banks as word arrays (the words
// the memory dump holds), the decoded fields and the listed log temperatures.
std::string ResultsJson(const CTagImage& tag);

} // namespace cli
