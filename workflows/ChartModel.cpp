#include "ChartModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "MeasurementLog.h"

namespace chart {

namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kMinCelsiusSpan = 1.0;
constexpr double kMinClockSpan = 60.0;
constexpr double kMinNumberSpan = 1.0;
constexpr double kMargin = 0.05; // share of the span left free before the first and after the last point
constexpr double kDay = 86400.0;

std::string FixedText(double value, int decimals) {
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// The multiple of `step` nearest to `value`, with no -0 and no rounding drift.
double OnGrid(double value, double step) {
    const double snapped = std::round(value / step) * step;
    return std::abs(snapped) < step * kEpsilon ? 0.0 : snapped;
}

int DecimalsFor(double step) {
    return step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - kEpsilon));
}

std::string ClockLabel(double seconds, double step) {
    const std::time_t time = static_cast<std::time_t>(std::llround(seconds));
    std::tm local{};
    localtime_r(&time, &local);
    const char* format = step < 60.0 ? "%H:%M:%S" : step < kDay ? "%H:%M" : "%d.%m.";
    char text[32];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

} // namespace

double NiceStep(double span, int maxIntervals) {
    if (!(span > 0.0) || !std::isfinite(span)) {
        return 1.0;
    }
    const double raw = span / std::max(1, maxIntervals);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double multiple : {1.0, 2.0, 5.0}) {
        if (multiple * magnitude >= raw * (1.0 - kEpsilon)) {
            return multiple * magnitude;
        }
    }
    return 10.0 * magnitude;
}

Axis CelsiusAxis(double low, double high, int maxIntervals) {
    if (high < low) {
        std::swap(low, high);
    }
    if (high - low < kMinCelsiusSpan) {
        const double middle = (low + high) / 2;
        low = middle - kMinCelsiusSpan / 2;
        high = middle + kMinCelsiusSpan / 2;
    }
    maxIntervals = std::max(1, maxIntervals);
    // The ends move out to the grid, which can add an interval at each end: coarser steps until it fits.
    double step = NiceStep(high - low, maxIntervals);
    double first = 0;
    double last = 0;
    for (;;) {
        first = OnGrid(std::floor(low / step + kEpsilon) * step, step);
        last = OnGrid(std::ceil(high / step - kEpsilon) * step, step);
        if ((last - first) / step <= maxIntervals + kEpsilon) {
            break;
        }
        step = NiceStep(step * 1.5, 1);
    }
    Axis axis;
    axis.range = {first, last};
    const int decimals = DecimalsFor(step);
    const long intervals = std::lround((last - first) / step);
    for (long i = 0; i <= intervals; ++i) {
        const double value = OnGrid(first + static_cast<double>(i) * step, step);
        axis.ticks.push_back({value, FixedText(value, decimals)});
    }
    return axis;
}

std::vector<Tick> ClockTicks(const Range& range, int maxIntervals) {
    static constexpr double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, kDay};
    const double span = range.Span();
    maxIntervals = std::max(1, maxIntervals);
    if (!(span > 0.0) || !std::isfinite(span)) {
        return {};
    }
    double step = 0;
    for (const double candidate : kSteps) {
        if (span / candidate <= maxIntervals) {
            step = candidate;
            break;
        }
    }
    if (step == 0) {
        step = std::max(1.0, NiceStep(span / kDay, maxIntervals)) * kDay;
    }
    // Round clock times are round in local time: shift by the offset from UTC before aligning.
    const std::time_t lowTime = static_cast<std::time_t>(std::floor(range.low));
    std::tm local{};
    localtime_r(&lowTime, &local);
    const double offset = static_cast<double>(local.tm_gmtoff);
    std::vector<Tick> ticks;
    for (double t = std::ceil((range.low + offset) / step) * step - offset;
         t <= range.high && ticks.size() <= static_cast<size_t>(maxIntervals) + 1; t += step) {
        ticks.push_back({t, ClockLabel(t, step)});
    }
    return ticks;
}

std::vector<Tick> WholeNumberTicks(const Range& range, int maxIntervals) {
    const double span = range.Span();
    if (!(span > 0.0) || !std::isfinite(span)) {
        return {};
    }
    const double step = std::max(1.0, NiceStep(span, maxIntervals));
    std::vector<Tick> ticks;
    for (double value = std::ceil(range.low / step - kEpsilon) * step;
         value <= range.high + step * kEpsilon && ticks.size() <= static_cast<size_t>(maxIntervals) + 1;
         value += step) {
        const double whole = OnGrid(value, step);
        ticks.push_back({whole, FixedText(whole, 0)});
    }
    return ticks;
}

Axis CSeries::X(int maxIntervals) const {
    if (m_points.empty()) {
        return {};
    }
    const auto [lowest, highest] = std::minmax_element(
        m_points.begin(), m_points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const bool clock = m_axis == XAxis::ClockTime;
    const double span = std::max(highest->x - lowest->x, clock ? kMinClockSpan : kMinNumberSpan);
    const double margin = clock ? span * kMargin : std::max(span * kMargin, 0.5);
    Axis axis;
    axis.range = {lowest->x - margin, lowest->x + span + margin};
    axis.ticks = clock ? ClockTicks(axis.range, maxIntervals) : WholeNumberTicks(axis.range, maxIntervals);
    return axis;
}

Axis CSeries::Y(int maxIntervals) const {
    if (m_points.empty()) {
        return {};
    }
    const auto [lowest, highest] =
        std::minmax_element(m_points.begin(), m_points.end(),
                            [](const Point& a, const Point& b) { return a.celsius < b.celsius; });
    return CelsiusAxis(lowest->celsius, highest->celsius, maxIntervals);
}

std::vector<Point> CSeries::DrawnPoints(int columns) const {
    if (columns < 1 || m_points.size() <= 2 * static_cast<size_t>(columns)) {
        return m_points;
    }
    const auto [lowest, highest] = std::minmax_element(
        m_points.begin(), m_points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const double span = std::max(highest->x - lowest->x, kEpsilon);
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<std::pair<size_t, size_t>> extremes(static_cast<size_t>(columns), {kNone, kNone});
    for (size_t i = 0; i < m_points.size(); ++i) {
        const double share = (m_points[i].x - lowest->x) / span;
        const auto column = static_cast<size_t>(std::clamp(share * (columns - 1), 0.0, columns - 1.0));
        auto& [low, high] = extremes[column];
        if (low == kNone || m_points[i].celsius < m_points[low].celsius) {
            low = i;
        }
        if (high == kNone || m_points[i].celsius > m_points[high].celsius) {
            high = i;
        }
    }
    std::vector<size_t> kept = {m_points.size() - 1};
    for (const auto& [low, high] : extremes) {
        if (low != kNone) {
            kept.push_back(low);
            kept.push_back(high);
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::vector<Point> drawn;
    drawn.reserve(kept.size());
    for (const size_t i : kept) {
        drawn.push_back(m_points[i]);
    }
    return drawn;
}

std::string CSeries::NewestLabel() const {
    if (m_points.empty()) {
        return {};
    }
    return CelsiusText(m_points.back().celsius) + " \xB0"
                                                  "C";
}

const char* CSeries::XTitle() const {
    switch (m_axis) {
    case XAxis::ClockTime:
        return "";
    case XAxis::Sample:
        return "sample";
    case XAxis::Minutes:
        return "min";
    }
    return "";
}

CSeries SeriesOfTagLog(const TagLog& log) {
    const bool timed = log.logInterval > 0;
    CSeries series(timed ? XAxis::Minutes : XAxis::Sample);
    const std::vector<double>& temperatures = log.listing.temperatures;
    for (size_t i = 0; i < temperatures.size(); ++i) {
        const double x =
            timed ? log.startupTime + static_cast<double>(i) * log.logInterval : static_cast<double>(i + 1);
        series.Add({x, temperatures[i]});
    }
    return series;
}

} // namespace chart
