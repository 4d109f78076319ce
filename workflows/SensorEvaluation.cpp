#include "SensorEvaluation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "MeasurementLog.h"

namespace evaluation {

namespace {

constexpr double kLowestCelsius = -273.15;
constexpr double kHighestCelsius = 1000.0;

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

Summary Summarize(const std::vector<double>& values) {
    Summary summary;
    summary.count = values.size();
    if (values.empty()) {
        return summary;
    }
    summary.min = *std::min_element(values.begin(), values.end());
    summary.max = *std::max_element(values.begin(), values.end());
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    summary.mean = sum / static_cast<double>(values.size());
    if (values.size() > 1) {
        // Two passes: the spread of values close together is not lost to the size of their sum.
        double squares = 0;
        for (const double value : values) {
            squares += (value - summary.mean) * (value - summary.mean);
        }
        summary.stddev = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return summary;
}

Evaluation Evaluate(const std::vector<Reading>& readings, const std::optional<Limits>& limits,
                    double minutesPerReading) {
    Evaluation evaluation;
    evaluation.limits = limits;
    std::vector<double> celsius, errors;
    for (const Reading& reading : readings) {
        celsius.push_back(reading.celsius);
        if (reading.error) {
            errors.push_back(*reading.error);
        }
    }
    evaluation.celsius = Summarize(celsius);
    if (!readings.empty()) {
        evaluation.firstTime = readings.front().time;
        evaluation.lastTime = readings.back().time;
    }
    if (!errors.empty()) {
        evaluation.error = Summarize(errors);
    }
    if (!limits) {
        return evaluation;
    }
    for (size_t i = 0; i < readings.size(); ++i) {
        const double value = readings[i].celsius;
        if (!limits->Outside(value)) {
            continue;
        }
        ++evaluation.outside;
        const bool above = limits->Above(value);
        if (!evaluation.excursions.empty()) {
            Excursion& last = evaluation.excursions.back();
            if (last.last + 1 == i && last.above == above) {
                last.last = i;
                last.extreme = above ? std::max(last.extreme, value) : std::min(last.extreme, value);
                continue;
            }
        }
        evaluation.excursions.push_back({i, i, above, value});
    }
    if (minutesPerReading > 0) {
        evaluation.outsideMinutes = static_cast<double>(evaluation.outside) * minutesPerReading;
    }
    return evaluation;
}

std::vector<Reading> TagLogReadings(const TagLog& log, std::optional<double> reference) {
    std::vector<Reading> readings;
    const std::vector<double>& temperatures = log.listing.temperatures;
    for (size_t i = 0; i < temperatures.size(); ++i) {
        const double k = static_cast<double>(i);
        const double time = LogHasMinutes(log) ? log.startupTime + k * log.logInterval : k + 1;
        readings.push_back({time, temperatures[i],
                            reference ? std::optional<double>(temperatures[i] - *reference) : std::nullopt});
    }
    return readings;
}

Evaluation EvaluateTagLog(const TagLog& log, std::optional<double> reference,
                          const std::optional<Limits>& limits) {
    return Evaluate(TagLogReadings(log, reference), limits, log.logInterval);
}

std::optional<double> ParseCelsius(std::string_view text) {
    std::string number(Trimmed(text));
    std::replace(number.begin(), number.end(), ',', '.');
    if (!number.empty() && number.front() == '+' && number.size() > 1 && number[1] != '-') {
        number.erase(0, 1);
    }
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value, std::chars_format::fixed);
    if (number.empty() || error != std::errc() || stop != end || !std::isfinite(value) ||
        value < kLowestCelsius || value > kHighestCelsius) {
        return std::nullopt;
    }
    return value;
}

std::optional<Limits> ParseLimits(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> low = ParseCelsius(text.substr(0, colon));
    const std::optional<double> high = ParseCelsius(text.substr(colon + 1));
    if (!low || !high || !(*low < *high)) {
        return std::nullopt;
    }
    return Limits{*low, *high};
}

std::string MinutesText(double minutes) {
    return std::to_string(std::llround(minutes)) + " min";
}

std::string SampleText(double number) {
    return "sample " + std::to_string(std::llround(number));
}

std::vector<std::string> EvaluationLines(const Evaluation& evaluation, std::string (*timeText)(double time),
                                         const char* unit) {
    const auto Degrees = [unit](double celsius) { return CelsiusText(celsius) + " " + unit; };
    const auto SignedDegrees = [&Degrees](double celsius) {
        return (celsius >= 0 ? "+" : "") + Degrees(celsius);
    };
    std::vector<std::string> lines;
    const Summary& c = evaluation.celsius;
    lines.push_back("Count: " + std::to_string(c.count));
    if (c.count > 0) {
        lines.push_back("Min: " + Degrees(c.min) + "   Max: " + Degrees(c.max));
        lines.push_back("Mean: " + Degrees(c.mean) + "   SD: " + Degrees(c.stddev));
        lines.push_back("First: " + timeText(evaluation.firstTime) +
                        "   Last: " + timeText(evaluation.lastTime));
    }
    if (evaluation.error) {
        lines.push_back("Error mean: " + SignedDegrees(evaluation.error->mean) +
                        "   SD: " + Degrees(evaluation.error->stddev) + " (" +
                        std::to_string(evaluation.error->count) + ")");
    }
    if (evaluation.limits) {
        lines.push_back("Limits: " + CelsiusText(evaluation.limits->low) + " .. " +
                        Degrees(evaluation.limits->high));
        const size_t runs = evaluation.excursions.size();
        std::string outside = "Outside: " + std::to_string(evaluation.outside) + " (" + std::to_string(runs) +
                              (runs == 1 ? " excursion)" : " excursions)");
        if (evaluation.outsideMinutes) {
            outside += ", " + std::to_string(std::llround(*evaluation.outsideMinutes)) + " min";
        }
        lines.push_back(outside);
    }
    return lines;
}

} // namespace evaluation
