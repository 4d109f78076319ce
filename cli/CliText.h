// Texts of tagmeter-cli: the program's 8-bit texts for a UTF-8 terminal, measurement rows, JSON pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MeasurementRecord.h"
#include "SensorEvaluation.h"

class CTagImage;

namespace cli {

// Windows-1252 text (the program's texts) as UTF-8; with `dropCarriageReturns` the CR of CR LF line ends go.
std::string ToUtf8(std::string_view cp1252, bool dropCarriageReturns = false);

// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);

// One measurement row. Text: time, temperature with two decimals and the raw word in hex (or "Stopped with no
// Count"); JSON: {"time": ..., "celsius": ..., "raw": ..., "epc": ...}; CSV: time,celsius,raw,epc. The EPC is
// the machine-readable form (null or empty when unknown).
// With a reference the text adds "  error +2.00 °C" and JSON "error"; with limits the text adds "  above
// limit" or "  below limit" and JSON "outside" ("above", "below" or null). The CSV row ends with the error.
std::string MeasurementText(const workflows::MeasurementRecord& record,
                            const std::optional<evaluation::Limits>& limits = std::nullopt);
std::string MeasurementJson(const workflows::MeasurementRecord& record,
                            const std::optional<evaluation::Limits>& limits = std::nullopt);
std::string MeasurementCsv(const workflows::MeasurementRecord& record);
inline constexpr char kCsvHeader[] = "time,celsius,raw,epc,error";

// What the times of an evaluated series are: clock times (seconds since the epoch), minutes since the tag
// started, or sample numbers from 1 (a log without an interval).
enum class SeriesTime { Clock, Minutes, Sample };

// An evaluation as a JSON object (no line end): "count", "min", "max", "mean", "stddev", "first", "last",
// then "error" (an object or null), "limits" (null or {"low", "high"}), "outside", "outside_minutes" and
// "excursions" (each {"first", "last", "samples", "side", "extreme"}; first and last as times).
std::string EvaluationJson(const evaluation::Evaluation& evaluation,
                           const std::vector<evaluation::Reading>& readings, SeriesTime time);
// The same as text lines for a terminal (UTF-8), each indented by two blanks, then one line per excursion.
std::string EvaluationText(const evaluation::Evaluation& evaluation,
                           const std::vector<evaluation::Reading>& readings, SeriesTime time);

// Tag memory words: text lines "ADDR: WORD WORD ..." with eight words to a line (address as three hex
// digits), or {"bank": ..., "word": N, "words": ["E23A", ...]}; both with a line end.
std::string MemoryWordsText(int firstWord, const std::vector<uint16_t>& words);
std::string MemoryWordsJson(const char* bank, int firstWord, const std::vector<uint16_t>& words);

// The results of a whole-tag read as one JSON object and a line end: the four banks as word arrays (the words
// the memory dump holds), the decoded fields, the listed log temperatures and `statistics` (a JSON object:
// EvaluationJson of the log).
std::string ResultsJson(const CTagImage& tag, const std::string& statistics);

} // namespace cli
