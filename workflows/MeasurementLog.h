// The CSV texts that users keep: rows of the measurement log "Measurements.csv" built from measurement
// records, and the export of a tag's log as a results run listed it. Pure text: no I/O, no wx.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "MeasurementRecord.h"
#include "MonitorReport.h"

// Name of the measurement log, written into the current directory beside the memory dump.
inline constexpr const char* kMeasurementLogFileName = "Measurements.csv";
inline constexpr char kMeasurementLogHeader[] = "time,celsius,raw,epc,tid,reader,error";

// Local time as ISO 8601 with the offset from UTC: "2026-12-13T19:21:35+01:00".
std::string IsoLocalTime(std::time_t time);
// Degrees Celsius with two decimals and a decimal point, whatever the locale: "23.50", "-4.25".
std::string CelsiusText(double celsius);
// A 16-bit word as four upper-case hex digits.
std::string WordHex(uint16_t word);
// A CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line end, as it is otherwise.
std::string CsvField(std::string_view text);

// The CSV `row` to append to a file that begins with `fileHeader`, for rows made for `header`: a file begun
// by an earlier version with only the first columns of `header` gets the row's first fields alone, so that
// every row of a file keeps to the columns of its own header. A new file (no header yet) or any other header
// takes the row whole.
std::string RowForFile(std::string_view row, std::string_view header, std::string_view fileHeader);

// One row of the measurement log, without its line end: time, temperature, RESERVED word 9, EPC (the
// machine-readable form), TID text, reader name. A step that logged no sample leaves the temperature and the
// raw word empty. The error against the reference comes last, so that readers of the older rows (without it)
// keep working; it is empty without a reference.
std::string MeasurementLogRow(const workflows::MeasurementRecord& record);

// A tag's log as CSV: the EPC, TID, log interval and startup time as lines starting with '#', then one row
// per listed sample with its number (from 1), temperature, raw byte and the local time it was taken (ISO
// 8601; empty where it is not known, see TimeLogSamples); a listing cut short says so last. `statistics`
// (ASCII lines) follow the '#' lines of the tag, each as a '#' line of its own.
std::string BuildTagLogCsv(const TagLog& log, const std::vector<std::string>& statistics = {});
