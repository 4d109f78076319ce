// Evaluating the sensor from a series of temperatures: statistics, the error against a reference thermometer
// and the excursions beyond a lower and an upper limit. Pure: no I/O, no wx.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MonitorReport.h"

namespace evaluation {

inline constexpr char kDegreesUnit[] = "\xB0"
                                       "C";

// A temperature and when it was taken: seconds since the epoch for the session's measurements, minutes since
// the tag started for its log.
struct Reading {
    double time = 0;
    double celsius = 0;
    std::optional<double> error; // tag - reference, when a reference was given for it
};

struct Limits {
    double low = 0;
    double high = 0;
    bool Below(double celsius) const { return celsius < low; }
    bool Above(double celsius) const { return celsius > high; }
    bool Outside(double celsius) const { return Below(celsius) || Above(celsius); }
};

// Count, least, greatest, mean and sample standard deviation (0 for fewer than two values).
struct Summary {
    size_t count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stddev = 0;
};
Summary Summarize(const std::vector<double>& values);

// Readings in a row on the same side of the limits, by their indices; `extreme` is the one farthest out.
struct Excursion {
    size_t first = 0;
    size_t last = 0;
    bool above = false;
    double extreme = 0;
};

struct Evaluation {
    Summary celsius;
    double firstTime = 0; // of the first and the last reading; 0 without readings
    double lastTime = 0;
    std::optional<Summary> error; // of the readings that have an error; empty when none has
    std::optional<Limits> limits;
    std::vector<Excursion> excursions;
    size_t outside = 0;                   // readings beyond the limits
    std::optional<double> outsideMinutes; // time beyond them, when each reading stands for a known time
};

// `minutesPerReading`: how long each reading stands for (the tag's log interval); 0 when unknown, and then no
// time outside is given.
Evaluation Evaluate(const std::vector<Reading>& readings, const std::optional<Limits>& limits,
                    double minutesPerReading = 0);

// The samples of a tag's log as readings: at minutes since the tag started (startup time, then one log
// interval each) when the tag logs at an interval, otherwise at their numbers from 1; with the error against
// `reference` when one is given.
std::vector<Reading> TagLogReadings(const TagLog& log, std::optional<double> reference);
// Whether the readings of a log are at minutes (the tag logs at an interval) rather than sample numbers.
inline bool LogHasMinutes(const TagLog& log) {
    return log.logInterval > 0;
}
// Evaluates a tag's log: each sample stands for one log interval of time.
Evaluation EvaluateTagLog(const TagLog& log, std::optional<double> reference,
                          const std::optional<Limits>& limits);

// A temperature typed by a user: a decimal number with a point or a comma, blanks around it allowed; empty
// when the text is not one or lies outside -273.15 .. 1000.
std::optional<double> ParseCelsius(std::string_view text);
// "LOW:HIGH" with LOW below HIGH.
std::optional<Limits> ParseLimits(std::string_view text);

// Lines of plain ASCII that say the evaluation, for the window beside a chart and the command line's summary:
// "Count: 3", "Min: 23.50 <degree sign>C", ... `timeText` gives the first and last time as text; the error
// and limit lines only when there are such. `unit` follows every temperature: the degree sign (8-bit 0xB0)
// and "C" by default.
std::vector<std::string> EvaluationLines(const Evaluation& evaluation, std::string (*timeText)(double time),
                                         const char* unit = kDegreesUnit);

// Times of a tag's log as text: "15 min" (minutes since the tag started) or "sample 3"; LogTimeText picks
// the one that the log's readings are at.
std::string MinutesText(double minutes);
std::string SampleText(double number);
using TimeText = std::string (*)(double time);
inline TimeText LogTimeText(const TagLog& log) {
    return LogHasMinutes(log) ? MinutesText : SampleText;
}

} // namespace evaluation
