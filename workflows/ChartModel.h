// What the temperature charts show, worked out without drawing: the points, the range of each axis with
// ticks at round values (degrees Celsius, local clock times, sample numbers or minutes) and the label of the
// newest value. Pure: no I/O, no wx; the chart window only draws what this says.
#pragma once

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

    // The x axis: the points' span with a small margin (a clock axis spans at least a minute, a number axis
    // at least 1) and the ticks for its kind.
    Axis X(int maxIntervals) const;
    // The temperature axis of the points.
    Axis Y(int maxIntervals) const;
    // The points to draw across `columns` columns: all of them when there are at most two per column,
    // otherwise the lowest and the highest of each column in the order they came, and the newest, so that a
    // series of days draws as fast as one of minutes and loses no peak.
    std::vector<Point> DrawnPoints(int columns) const;
    // The newest value as "23.50 °C" (8-bit, degree sign 0xB0); empty without points.
    std::string NewestLabel() const;
    // What the x axis counts: "" for clock times (the ticks say it), "sample" or "min".
    const char* XTitle() const;

private:
    XAxis m_axis;
    std::vector<Point> m_points;
};

// The samples of a tag's log: by sample number, or by minutes since the tag started when it logs at an
// interval.
CSeries SeriesOfTagLog(const TagLog& log);

} // namespace chart
