#include "ChartModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>

#include "LocalTime.h"
#include "MeasurementLog.h"

namespace chart {

namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kMinCelsiusSpan = 1.0;
constexpr double kMinClockSpan = 60.0;
constexpr double kMinNumberSpan = 1.0;
constexpr double kMaxEndShare = 0.25;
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

// The margin at each end of an axis whose points span `span`, so that it makes `endShare` of the whole range.
double MarginFor(double span, double endShare) {
    const double share = std::clamp(endShare, 0.0, kMaxEndShare);
    return span * share / (1.0 - 2.0 * share);
}

std::string ClockLabel(double seconds, double step) {
    const std::time_t time = static_cast<std::time_t>(std::llround(seconds));
    const std::tm local = platform::LocalTimeOf(time);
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
    const double offset = static_cast<double>(platform::UtcOffsetSeconds(lowTime));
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

Axis CSeries::X(int maxIntervals, double endShare) const {
    if (m_points.empty()) {
        return {};
    }
    const auto [lowest, highest] = std::minmax_element(
        m_points.begin(), m_points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const bool clock = m_axis == XAxis::ClockTime;
    const double span = std::max(highest->x - lowest->x, clock ? kMinClockSpan : kMinNumberSpan);
    const double margin = MarginFor(span, endShare);
    Axis axis;
    axis.range = clock ? Range{lowest->x - margin, lowest->x + span + margin}
                       : Range{lowest->x - std::max(margin, 0.5), lowest->x + span + std::max(margin, 0.5)};
    axis.ticks = clock ? ClockTicks(axis.range, maxIntervals) : WholeNumberTicks(axis.range, maxIntervals);
    return axis;
}

Axis CSeries::Y(int maxIntervals, double endShare) const {
    if (m_points.empty()) {
        return {};
    }
    const auto [lowest, highest] =
        std::minmax_element(m_points.begin(), m_points.end(),
                            [](const Point& a, const Point& b) { return a.celsius < b.celsius; });
    Axis axis = CelsiusAxis(lowest->celsius, highest->celsius, maxIntervals);
    const double margin = MarginFor(axis.range.Span(), endShare);
    axis.range = {axis.range.low - margin, axis.range.high + margin};
    return axis;
}

std::vector<std::vector<Point>> CSeries::DrawnRuns(int columns) const {
    const std::vector<bool> breaks = BreaksBefore(m_points);
    std::vector<std::vector<Point>> runs;
    if (m_points.empty()) {
        return runs;
    }
    const bool thin = columns >= 1 && m_points.size() > 2 * static_cast<size_t>(columns);
    const auto [lowest, highest] = std::minmax_element(
        m_points.begin(), m_points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const double span = std::max(highest->x - lowest->x, kEpsilon);
    auto columnOf = [&, lowest = lowest->x](const Point& point) {
        const double share = (point.x - lowest) / span;
        return static_cast<size_t>(std::clamp(share * (columns - 1), 0.0, columns - 1.0));
    };
    size_t begin = 0;
    while (begin < m_points.size()) {
        size_t end = begin + 1;
        while (end < m_points.size() && !breaks[end]) {
            ++end;
        }
        std::vector<Point>& run = runs.emplace_back();
        if (!thin) {
            run.assign(m_points.begin() + static_cast<std::ptrdiff_t>(begin),
                       m_points.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            // The lowest and the highest point of each column the run crosses, and the run's ends.
            std::map<size_t, std::pair<size_t, size_t>> extremes;
            for (size_t i = begin; i < end; ++i) {
                const auto [entry, added] = extremes.try_emplace(columnOf(m_points[i]), i, i);
                auto& [low, high] = entry->second;
                if (m_points[i].celsius < m_points[low].celsius) {
                    low = i;
                }
                if (m_points[i].celsius > m_points[high].celsius) {
                    high = i;
                }
            }
            std::vector<size_t> kept = {begin, end - 1};
            for (const auto& [column, lowHigh] : extremes) {
                kept.push_back(lowHigh.first);
                kept.push_back(lowHigh.second);
            }
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            for (const size_t i : kept) {
                run.push_back(m_points[i]);
            }
        }
        begin = end;
    }
    return runs;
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

std::vector<bool> BreaksBefore(const std::vector<Point>& points) {
    std::vector<bool> breaks(points.size(), false);
    std::vector<double> spacings(points.size(), 0.0);
    for (size_t i = 1; i < points.size(); ++i) {
        spacings[i] = std::abs(points[i].x - points[i - 1].x);
    }
    const size_t window = kGapWindow;
    std::vector<double> ahead;
    double joined = 0; // the spacing of the last two points joined by the line
    for (size_t i = 1; i < points.size(); ++i) {
        const double spacing = spacings[i];
        if (!(spacing > 0)) {
            continue;
        }
        ahead.clear();
        for (size_t j = i + 1; j <= i + window && j < points.size(); ++j) {
            if (spacings[j] > 0) {
                ahead.push_back(spacings[j]);
            }
        }
        // The lower median: with as many pauses as steps ahead, the steps still set the scale.
        double usualAhead = 0;
        if (!ahead.empty()) {
            const auto median = ahead.begin() + static_cast<std::ptrdiff_t>((ahead.size() - 1) / 2);
            std::nth_element(ahead.begin(), median, ahead.end());
            usualAhead = *median;
        }
        if (joined > 0 || usualAhead > 0) {
            breaks[i] = (joined == 0 || spacing > kGapFactor * joined) &&
                        (usualAhead == 0 || spacing > kGapFactor * usualAhead);
        }
        if (!breaks[i]) {
            joined = spacing;
        }
    }
    return breaks;
}

std::vector<PlacedText> Layout::Labels() const {
    std::vector<PlacedText> labels;
    if (!unit.text.empty()) {
        labels.push_back(unit);
    }
    labels.insert(labels.end(), yLabels.begin(), yLabels.end());
    labels.insert(labels.end(), xLabels.begin(), xLabels.end());
    if (!xTitle.text.empty()) {
        labels.push_back(xTitle);
    }
    return labels;
}

namespace {

// Sizes in multiples of the font's line height: the space between parts, the plot height each temperature
// tick needs (its label and a line free to the next), and the smallest plot.
constexpr double kGapLines = 0.4;
constexpr double kLinesPerYTick = 2.0;
constexpr double kMinPlotLines = 5.0;
constexpr double kMinPlotWidthLines = 8.0;
// An x label needs this many of its widths per tick, so that neighbours keep a space between them.
constexpr double kWidthsPerXTick = 1.6;
const char* const kUnit = "\xB0"
                          "C";

// The rows above and below the plot: the unit's, the x labels' and the x title's.
double RowsAbove(double line, double gap) {
    return line + gap;
}
double RowsBelow(double line, double gap, bool title) {
    return gap + line + (title ? gap / 2 + line : 0.0) + gap / 2;
}

// Share of an axis of `pixels` to keep free at each end so that a mark of `radius` stays inside.
double EndShareFor(double radius, double pixels) {
    return std::max(kEndShare, (radius + 1) / pixels);
}

} // namespace

Layout LayOut(const CSeries& series, double width, double height, const MeasureText& measure,
              double pointRadius) {
    Layout layout;
    const double line = series.Empty() ? 0.0 : measure("0").height;
    if (!(line > 0) || !(width > 0) || !(height > 0)) {
        return layout;
    }
    const double gap = line * kGapLines;
    layout.gap = gap;
    const std::string title = series.XTitle();
    const double top = RowsAbove(line, gap);
    const double plotHeight = height - top - RowsBelow(line, gap, !title.empty());
    if (plotHeight < 2 * line) {
        return layout;
    }
    const double yShare = EndShareFor(pointRadius, plotHeight);
    layout.y = series.Y(
        std::max(1, static_cast<int>(plotHeight * (1 - 2 * yShare) / (line * kLinesPerYTick))), yShare);
    double labelWidth = measure(kUnit).width;
    for (const Tick& tick : layout.y.ticks) {
        labelWidth = std::max(labelWidth, measure(tick.label).width);
    }
    const double left = gap + labelWidth + gap;
    const double plotWidth = width - left - gap - measure("00").width;
    if (plotWidth < 2 * line) {
        layout.y = {};
        return layout;
    }
    layout.plot = {left, top, plotWidth, plotHeight};

    // Room for a label as wide as the widest the axis can have.
    double widestX = 0;
    for (const Point& point : series.Points()) {
        widestX = std::max(widestX, std::abs(point.x));
    }
    const double xLabelWidth = measure(series.Kind() == XAxis::ClockTime
                                           ? std::string("00:00:00")
                                           : std::string(std::to_string(std::llround(widestX)).size(), '0'))
                                   .width;
    const double xShare = EndShareFor(pointRadius, plotWidth);
    layout.x = series.X(
        std::max(1, static_cast<int>(plotWidth / (std::max(1.0, xLabelWidth) * kWidthsPerXTick))), xShare);

    // The labels, each kept only where it overlaps none placed before.
    std::vector<Box> taken;
    auto place = [&](const std::string& text, double x, double y,
                     double spacing) -> std::optional<PlacedText> {
        const TextSize size = measure(text);
        const Box box{std::clamp(x, 0.0, std::max(0.0, width - size.width)), y, size.width, size.height};
        const Box spaced{box.x - spacing, box.y, box.width + 2 * spacing, box.height};
        for (const Box& other : taken) {
            if (spaced.Intersects(other)) {
                return std::nullopt;
            }
        }
        taken.push_back(box);
        return PlacedText{text, box};
    };
    const double labelsRight = left - gap;
    layout.unit = place(kUnit, labelsRight - measure(kUnit).width, 0, 0).value_or(PlacedText{});
    for (const Tick& tick : layout.y.ticks) {
        const TextSize size = measure(tick.label);
        if (auto label =
                place(tick.label, labelsRight - size.width, layout.ToY(tick.value) - size.height / 2, 0)) {
            layout.yLabels.push_back(*label);
        }
    }
    const double belowPlot = layout.plot.Bottom() + gap;
    if (!title.empty()) {
        const double titleX = left + (plotWidth - measure(title).width) / 2;
        layout.xTitle = place(title, titleX, belowPlot + line + gap / 2, 0).value_or(PlacedText{});
    }
    for (const Tick& tick : layout.x.ticks) {
        const double labelX = layout.ToX(tick.value) - measure(tick.label).width / 2;
        if (auto label = place(tick.label, labelX, belowPlot, gap)) {
            layout.xLabels.push_back(*label);
        }
    }
    return layout;
}

TextSize MinimumSize(XAxis axis, const MeasureText& measure) {
    const double line = measure("0").height;
    const double gap = line * kGapLines;
    const bool title = CSeries(axis).XTitle()[0] != '\0';
    // Two x labels as wide as a clock time or a five-digit number, with their spacing.
    const double xLabelWidth = measure(axis == XAxis::ClockTime ? "00:00:00" : "00000").width;
    const double plotWidth = std::max(kMinPlotWidthLines * line, 2 * kWidthsPerXTick * xLabelWidth);
    return {gap + measure("-00.0").width + gap + plotWidth + gap + measure("00").width,
            RowsAbove(line, gap) + kMinPlotLines * line + RowsBelow(line, gap, title)};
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
