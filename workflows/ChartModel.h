// What the temperature charts show, worked out without drawing: the points and where their line breaks, the
// range of each axis with ticks at round values (degrees Celsius, local clock times, sample numbers or
// minutes), the label of the newest value, and where the plot and every label go in a given area. Pure: no
// I/O, no wx; texts are measured through a function the caller gives, and the chart window only draws what
// this says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MonitorReport.h"

namespace chart {

// What the x values of a series are.
enum class XAxis {
    ClockTime, // seconds since the epoch; ticks at round local clock times
    Sample,    // sample number 1, 2, ...
    Minutes    // minutes since the tag started
};

struct Point {
    double x = 0;
    double celsius = 0;
};

struct Range {
    double low = 0;
    double high = 1;
    double Span() const { return high - low; }
};

struct Tick {
    double value = 0;
    std::string label;
};

// A range and the ticks inside it, in increasing order.
struct Axis {
    Range range;
    std::vector<Tick> ticks;
};

// Share of an axis left free beyond the outermost points at each end, so that no point sits on the plot's
// frame.
inline constexpr double kEndShare = 0.05;

// The step between ticks: 1, 2 or 5 times a power of ten, the smallest that divides `span` into at most
// `maxIntervals` intervals.
double NiceStep(double span, int maxIntervals);

// The temperature axis for values from `low` to `high`: at least 1 degree wide, its ends on multiples of a
// nice step, labelled with the decimals the step needs.
Axis CelsiusAxis(double low, double high, int maxIntervals);
// Ticks at round local clock times inside `range` (seconds since the epoch): "14:05", "14:05:30" for steps
// under a minute, "13.12." for steps of days.
std::vector<Tick> ClockTicks(const Range& range, int maxIntervals);
// Ticks at whole multiples of a nice step of at least 1 inside `range`.
std::vector<Tick> WholeNumberTicks(const Range& range, int maxIntervals);

// The points of one chart.
class CSeries {
public:
    explicit CSeries(XAxis axis) : m_axis(axis) {}

    XAxis Kind() const { return m_axis; }
    void Add(Point point) { m_points.push_back(point); }
    void Assign(std::vector<Point> points) { m_points = std::move(points); }
    void Clear() { m_points.clear(); }
    const std::vector<Point>& Points() const { return m_points; }
    bool Empty() const { return m_points.empty(); }

    // The x axis: the points' span (a clock axis spans at least a minute, a number axis at least 1) with
    // `endShare` of the range free at each end (a number axis half a unit at least) and the ticks for its
    // kind.
    Axis X(int maxIntervals, double endShare = kEndShare) const;
    // The temperature axis of the points: ticks at round values around them, and `endShare` of the range free
    // beyond the outer ticks.
    Axis Y(int maxIntervals, double endShare = kEndShare) const;
    // The points to draw across `columns` columns, as runs to join by lines (see BreaksBefore): all of them
    // when there are at most two per column, otherwise the first and the last of each run and the lowest and
    // the highest of each column in the order they came, so that a series of days draws as fast as one of
    // minutes and loses no peak.
    std::vector<std::vector<Point>> DrawnRuns(int columns) const;
    // The newest value as "23.50 °C" (8-bit, degree sign 0xB0); empty without points.
    std::string NewestLabel() const;
    // What the x axis counts: "" for clock times (the ticks say it), "sample" or "min".
    const char* XTitle() const;

private:
    XAxis m_axis;
    std::vector<Point> m_points;
};

// Where the line through `points` breaks, one flag per point: true where the spacing to the point before is
// more than kGapFactor times the spacing of the last two points joined before it and more than kGapFactor
// times the usual spacing after it (the median of up to kGapWindow spacings), as far as there are such.
// Measurements come at the interval plus the load time, which the user may change during a series: the
// spacings after a change are as long as it, while a pause in measuring stands out on both sides. A newest
// point after a longer interval stands apart until the next one comes.
inline constexpr double kGapFactor = 3.0;
inline constexpr int kGapWindow = 8;
std::vector<bool> BreaksBefore(const std::vector<Point>& points);

// A rectangle of the chart's area, in pixels from its top left corner.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    double Right() const { return x + width; }
    double Bottom() const { return y + height; }
    bool Empty() const { return !(width > 0 && height > 0); }
    bool Intersects(const Box& other) const {
        return !Empty() && !other.Empty() && x < other.Right() && other.x < Right() && y < other.Bottom() &&
               other.y < Bottom();
    }
    bool Contains(const Box& other) const {
        return other.x >= x && other.y >= y && other.Right() <= Right() && other.Bottom() <= Bottom();
    }
};

struct TextSize {
    double width = 0, height = 0;
};
// The size of an 8-bit text in the chart's font.
using MeasureText = std::function<TextSize(const std::string&)>;

struct PlacedText {
    std::string text;
    Box box;
};

// Where a chart's parts go: the plot's frame, the axes drawn in it, the tick labels that fit (left of and
// below the plot), the unit "°C" above the temperature labels and the x title below the time labels. No
// two labels overlap and all lie inside the area.
struct Layout {
    Box plot; // empty when the area has no room for a plot
    Axis x, y;
    std::vector<PlacedText> yLabels, xLabels;
    PlacedText unit, xTitle; // the title's text is empty for clock times
    double gap = 0;          // the space between parts

    bool HasPlot() const { return !plot.Empty(); }
    double ToX(double value) const { return plot.x + (value - x.range.low) / x.range.Span() * plot.width; }
    double ToY(double value) const { return plot.y + (y.range.high - value) / y.range.Span() * plot.height; }
    // Every label placed, the unit and the title included.
    std::vector<PlacedText> Labels() const;
};

// The layout of `series` in an area of `width` x `height` pixels. `pointRadius` is the largest mark drawn on
// a point: the axes leave that much room at least between the outermost points and the frame. An empty series
// has no plot.
Layout LayOut(const CSeries& series, double width, double height, const MeasureText& measure,
              double pointRadius);
// The smallest area in which a chart of this kind still shows three temperature ticks, two x labels and the
// unit and title.
TextSize MinimumSize(XAxis axis, const MeasureText& measure);

// The samples of a tag's log: by sample number, or by minutes since the tag started when it logs at an
// interval.
CSeries SeriesOfTagLog(const TagLog& log);

} // namespace chart
