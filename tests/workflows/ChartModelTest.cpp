// The charts' data model: nice steps, the temperature and time axes, and the series of a session and of a
// tag's log.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "ChartLayoutChecks.h"
#include "ChartModel.h"

namespace {

using namespace chart;

// Takes only the label texts, so that one comparison with a list of strings checks the number, the
// order and the wording of the ticks together.
std::vector<std::string> Labels(const std::vector<Tick>& ticks) {
    std::vector<std::string> labels;
    for (const Tick& tick : ticks) {
        labels.push_back(tick.label);
    }
    return labels;
}

// The step wanted is the smallest 1, 2 or 5 times a power of ten not below span / maxIntervals: 7
// / 5 = 1.4 gives 2, 11 / 2 = 5.5 gives 10, and 2500 / 4 = 625 gives 1000. A span of 0 has no such
// quotient and gives 1.
TEST(ChartModel, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double span;
        int maxIntervals;
        double step;
    };
    const Case cases[] = {{10, 5, 2}, {1, 5, 0.2}, {7, 5, 2},       {0.3, 4, 0.1},   {100, 5, 20},
                          {3, 3, 1},  {11, 2, 10}, {0.04, 4, 0.01}, {2500, 4, 1000}, {0, 5, 1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NiceStep(c.span, c.maxIntervals), c.step) << c.span << " in " << c.maxIntervals;
    }
}

TEST(ChartModel, CelsiusAxisEndsOnTicksAndHoldsTheValues) {
    struct Case {
        double low, high;
        int maxIntervals;
        Range range;
        std::vector<std::string> labels;
    };
    // 20.1 to 31.7 in 5 intervals: 11.6 / 5 = 2.32 asks for steps of 5, and rounding both ends out
    // gives 20 to 35. Ends in the wrong order give the same axis. -4.3 to 2.1 in 4 would take
    // steps of 2, but -6 to 4 is five intervals, hence steps of 5. -0.2 to 0.3 is less than a
    // degree: a degree around its middle is -0.45 to 0.55, which needs steps of 0.5 to fit 3
    // intervals.
    const Case cases[] = {
        // One value: a degree around it, in fifths.
        {23.5, 23.5, 5, {23.0, 24.0}, {"23.0", "23.2", "23.4", "23.6", "23.8", "24.0"}},
        {20.1, 31.7, 5, {20, 35}, {"20", "25", "30", "35"}},
        // Rounding both ends out would give too many intervals: a coarser step, and 0 without a sign.
        {-4.3, 2.1, 4, {-5, 5}, {"-5", "0", "5"}},
        {31.7, 20.1, 5, {20, 35}, {"20", "25", "30", "35"}},
        {-0.2, 0.3, 3, {-0.5, 1.0}, {"-0.5", "0.0", "0.5", "1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
        const Axis axis = CelsiusAxis(c.low, c.high, c.maxIntervals);
        EXPECT_DOUBLE_EQ(axis.range.low, c.range.low);
        EXPECT_DOUBLE_EQ(axis.range.high, c.range.high);
        EXPECT_EQ(Labels(axis.ticks), c.labels);
        // A range that begins and ends on a tick has one tick more than it has intervals.
        EXPECT_LE(axis.ticks.size(), static_cast<size_t>(c.maxIntervals) + 1);
    }
}

// Clock ticks fall on round local times: a zone an hour off UTC shows where UTC alignment would go wrong.
class ClockAxis : public testing::Test {
protected:
    // In a POSIX zone string the sign counts westwards, so CET-1 is an hour ahead of UTC. tzset()
    // makes the C library take up the changed variable before local times are asked for.
    void SetUp() override {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    // Without the second tzset() the C library could keep the test's zone for the tests that
    // follow in this process.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    // 09:00 UTC, in winter time, and a whole hour: the offsets added below can be read straight as
    // seconds after 10:00:00.
    static constexpr double kTenOClock = 1797152400; // 2026-12-13 10:00:00 CET
};

TEST_F(ClockAxis, TicksAtRoundLocalTimes) {
    struct Case {
        Range range;
        int maxIntervals;
        std::vector<std::string> labels;
    };
    // 283 s in 5 intervals is 56.6 s each, so a tick a minute; 10:05 would be second 300, past the
    // end at 290. The three-day range runs from 10:00 to 10:00, so its ticks are the three local
    // midnights between; days counted in UTC would put them at 01:00 local time.
    const Case cases[] = {
        {{kTenOClock + 7, kTenOClock + 290}, 5, {"10:01", "10:02", "10:03", "10:04"}},
        {{kTenOClock + 3, kTenOClock + 23}, 4, {"10:00:05", "10:00:10", "10:00:15", "10:00:20"}},
        {{kTenOClock - 600, kTenOClock + 9000}, 4, {"10:00", "11:00", "12:00"}},
        {{kTenOClock, kTenOClock + 3 * 86400}, 5, {"14.12.", "15.12.", "16.12."}},
    };
    for (const Case& c : cases) {
        const std::vector<Tick> ticks = ClockTicks(c.range, c.maxIntervals);
        EXPECT_EQ(Labels(ticks), c.labels);
        for (const Tick& tick : ticks) {
            EXPECT_GE(tick.value, c.range.low);
            EXPECT_LE(tick.value, c.range.high);
        }
    }
    // A range without length gets no ticks, even where its one instant is a round time.
    EXPECT_TRUE(ClockTicks({kTenOClock, kTenOClock}, 5).empty());
}

// Uses the fixture because the expected tick labels are local times; the same series is read
// empty, with one point and with three, so axes must follow each Add().
TEST_F(ClockAxis, SessionSeriesGrowsWithEachMeasurement) {
    CSeries series(XAxis::ClockTime);
    EXPECT_TRUE(series.Empty());
    EXPECT_EQ(series.NewestLabel(), "");
    EXPECT_TRUE(series.X(5).ticks.empty());

    // One point: a minute of time and a degree of temperature around it.
    series.Add({kTenOClock + 12, 23.5});
    Axis x = series.X(5);
    EXPECT_LT(x.range.low, kTenOClock + 12);
    EXPECT_GE(x.range.Span(), 60);
    EXPECT_FALSE(x.ticks.empty());
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the C would become part of the character's code.
    EXPECT_EQ(series.NewestLabel(), "23.50 \xB0"
                                    "C");

    // Later points widen both axes; every point stays inside and the newest value is labelled.
    series.Add({kTenOClock + 612, 30.25});
    series.Add({kTenOClock + 1212, 19.0});
    // The points lie at 12, 612 and 1212 s after 10:00. The tick at 10:00 shows that the range
    // begins at least 12 s before the first of them.
    x = series.X(6);
    const Axis y = series.Y(4);
    for (const Point& point : series.Points()) {
        EXPECT_GT(point.x, x.range.low);
        EXPECT_LT(point.x, x.range.high);
        EXPECT_GE(point.celsius, y.range.low);
        EXPECT_LE(point.celsius, y.range.high);
    }
    EXPECT_EQ(Labels(x.ticks), (std::vector<std::string>{"10:00", "10:05", "10:10", "10:15", "10:20"}));
    // 19.0 to 30.25 in 4 intervals is 2.8 degrees each, so steps of 5, rounded out to 15 and 35.
    EXPECT_EQ(Labels(y.ticks), (std::vector<std::string>{"15", "20", "25", "30", "35"}));
    // The label follows the point added last, not the highest or lowest one.
    EXPECT_EQ(series.NewestLabel(), "19.00 \xB0"
                                    "C");
    EXPECT_STREQ(series.XTitle(), "");
}

// Days of measurements draw as a few points per pixel column, keeping every peak, both ends of each run and
// the newest value.
TEST(ChartModel, LongSeriesAreThinnedWithoutLosingPeaks) {
    CSeries series(XAxis::ClockTime);
    for (int i = 0; i < 50000; ++i) {
        // An hour's pause after the first 20000 points.
        const double x = 1797152400.0 + 2 * i + (i >= 20000 ? 3600 : 0);
        // The ordinary values cycle through 23.0 to 25.0; the single high and the single low point
        // lie deep inside the runs, where thinning by position alone would be likely to drop them.
        series.Add({x, i == 31234 ? 41.0 : i == 777 ? -3.5 : 23.0 + (i % 5) * 0.5});
    }
    const std::vector<std::vector<Point>> runs = series.DrawnRuns(300);
    // The step from point 19999 to 20000 is 3602 s among steps of 2 s, so it parts the series into
    // two runs.
    ASSERT_EQ(runs.size(), 2u);
    std::vector<Point> drawn;
    for (const std::vector<Point>& run : runs) {
        drawn.insert(drawn.end(), run.begin(), run.end());
    }
    // Two points in each of 300 columns make 600; the five beyond that leave room for the ends of
    // the runs and the newest value.
    EXPECT_LE(drawn.size(), 605u);
    EXPECT_TRUE(
        std::is_sorted(drawn.begin(), drawn.end(), [](const Point& a, const Point& b) { return a.x < b.x; }));
    // Compares exactly: thinning has to pick measured points, and an average or interpolated value
    // would not be found.
    auto has = [&drawn](double celsius) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const Point& p) { return p.celsius == celsius; });
    };
    EXPECT_TRUE(has(41.0));
    EXPECT_TRUE(has(-3.5));
    EXPECT_TRUE(has(25.0));
    EXPECT_EQ(runs[0].front().x, series.Points()[0].x);
    // Both sides of the pause must be drawn to the last point, or the gap would look longer than
    // it was.
    EXPECT_EQ(runs[0].back().x, series.Points()[19999].x);
    EXPECT_EQ(runs[1].front().x, series.Points()[20000].x);
    EXPECT_EQ(runs[1].back().x, series.Points().back().x);

    CSeries few(XAxis::Sample);
    few.Assign({{1, 20}, {2, 21}, {3, 19}});
    EXPECT_EQ(few.DrawnRuns(2).at(0).size(), 3u) << "no more than two points per column: all drawn";
    // No columns at all also means no thinning, rather than an empty drawing.
    EXPECT_EQ(few.DrawnRuns(0).at(0).size(), 3u);
    // An empty series gives no runs, not one run without points.
    EXPECT_TRUE(CSeries(XAxis::Sample).DrawnRuns(100).empty());
}

// A line joins measurements taken one after the other; a pause in measuring (stopped, or the reader away)
// leaves a gap, while a longer interval chosen during the series does not.
TEST(ChartModel, LineBreaksWherePointsPauseLongerThanTheSpacingAroundThem) {
    struct Case {
        const char* what;
        std::vector<double> x;
        // Indexes of the points that begin a new run: 5 means that no line joins points 4 and 5.
        // The first point is not listed, since nothing comes before it.
        std::vector<size_t> breaks;
    };
    // Eleven points 10 s apart, up to 100, then ten 60 s apart, from 160 to 700.
    std::vector<double> slower;
    for (int i = 0; i <= 10; ++i) {
        slower.push_back(10.0 * i);
    }
    for (int i = 1; i <= 10; ++i) {
        slower.push_back(100 + 60.0 * i);
    }
    // The limit is three spacings: after steps of 10 s, 29 s still joins and 31 s breaks. Two long
    // steps in a row are two pauses when short ones follow (84, 162, 164), but a raised interval
    // when they end the series (50, 110, 170). The newest point can therefore start a run at first
    // and be joined once the next arrives. A step back in time breaks; a step of 5 s among
    // repeated times does not.
    const Case cases[] = {
        {"even spacing", {0, 2, 4, 6, 8, 10, 12}, {}},
        {"a 78 s pause between two series", {0, 2, 4, 6, 8, 86, 88, 90, 92}, {5}},
        {"one measurement between two pauses", {0, 2, 4, 6, 84, 162, 164, 166}, {4, 5}},
        {"a pause right after the first point", {0, 78, 80, 82, 84}, {1}},
        {"a pause before the newest point", {0, 2, 4, 6, 90}, {4}},
        {"the interval raised six-fold during the series", slower, {}},
        {"a raised interval's second point", {0, 10, 20, 30, 40, 50, 110, 170}, {}},
        {"a raised interval's first point, until the next shows it", {0, 10, 20, 30, 40, 50, 110}, {6}},
        {"just under three spacings", {0, 10, 20, 30, 59, 69, 79, 89}, {}},
        {"just over three spacings", {0, 10, 20, 30, 61, 71, 81, 91}, {4}},
        {"the clock set back", {100, 102, 104, 106, 50, 52, 54}, {4}},
        {"repeated times", {0, 0, 0, 5, 5, 5}, {}},
        {"two points: nothing to compare", {0, 78}, {}},
        {"one step and one pause", {0, 2, 80}, {2}},
    };
    for (const Case& c : cases) {
        std::vector<Point> points;
        for (const double x : c.x) {
            points.push_back({x, 20.0});
        }
        const std::vector<bool> breaks = BreaksBefore(points);
        ASSERT_EQ(breaks.size(), points.size()) << c.what;
        // Turns the flags into indexes, so that a failure prints the places of the breaks.
        std::vector<size_t> at;
        for (size_t i = 0; i < breaks.size(); ++i) {
            if (breaks[i]) {
                at.push_back(i);
            }
        }
        EXPECT_EQ(at, c.breaks) << c.what;

        // The drawn runs are the points split there, none lost.
        CSeries series(XAxis::ClockTime);
        series.Assign(points);
        // 1000 columns are far more than these points need, so nothing is thinned and the run
        // sizes can be counted exactly.
        const std::vector<std::vector<Point>> runs = series.DrawnRuns(1000);
        EXPECT_EQ(runs.size(), c.breaks.size() + 1) << c.what;
        size_t start = 0;
        // Run r ends before breaks[r], the last one at the end of the points: nine points with a
        // break at 5 give runs of 5 and 4. Both bounds in the condition keep a wrong number of
        // runs from indexing past either list.
        for (size_t r = 0; r < runs.size() && r <= c.breaks.size(); ++r) {
            const size_t end = r < c.breaks.size() ? c.breaks[r] : points.size();
            EXPECT_EQ(runs[r].size(), end - start) << c.what << ", run " << r;
            start = end;
        }
    }
    EXPECT_TRUE(BreaksBefore({}).empty());
}

// Neither the first nor the newest point lies on the plot's frame: each axis keeps the asked share of its
// range free beyond the outermost points (a number axis half a unit at least).
TEST(ChartModel, AxesLeaveAMarginBeyondTheOutermostPoints) {
    struct Case {
        const char* what;
        XAxis kind;
        std::vector<Point> points;
        double share;
    };
    const double t = 1797152400;
    const Case cases[] = {
        {"one measurement", XAxis::ClockTime, {{t, 23.5}}, kEndShare},
        {"temperatures on round values",
         XAxis::ClockTime,
         {{t, 24.0}, {t + 2, 26.0}, {t + 4, 22.0}},
         kEndShare},
        {"a wide mark on a short plot", XAxis::ClockTime, {{t, 20.0}, {t + 600, 30.0}}, 0.2},
        {"a share past the limit is held to a quarter", XAxis::ClockTime, {{t, 20.0}, {t + 600, 30.0}}, 0.9},
        {"a log of three samples", XAxis::Sample, {{1, -40.0}, {2, 85.0}, {3, -40.0}}, kEndShare},
        {"a log of 2000 minutes", XAxis::Minutes, {{5, 21.0}, {2005, 21.5}}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSeries series(c.kind);
        series.Assign(c.points);
        const Axis x = series.X(5, c.share);
        const Axis y = series.Y(4, c.share);
        // The share is kept free at both ends, so a quarter each leaves half the range to the
        // data: 600 s of points then need a range of 1200 s, with 300 s free on each side.
        // Unlimited, 0.9 at both ends would leave nothing.
        const double share = std::min(c.share, 0.25);
        // The half unit matters for short logs; for the log of 2000 minutes the share decides,
        // since a tenth at each end makes the range 2500 and the room 250.
        const double xRoom = std::max(share * x.range.Span(), c.kind == XAxis::ClockTime ? 0.0 : 0.5);
        for (const Point& point : c.points) {
            // Doubles near 1.8e9 are about 2.4e-7 apart, so clock times cannot be compared more
            // finely than this allowance.
            EXPECT_GE(point.x - x.range.low, xRoom - 1e-6);
            EXPECT_GE(x.range.high - point.x, xRoom - 1e-6);
            EXPECT_GE(point.celsius - y.range.low, share * y.range.Span() * (1 - 1e-9));
            EXPECT_GE(y.range.high - point.celsius, share * y.range.Span() * (1 - 1e-9));
        }
        // The outer temperature ticks lie inside the range, exactly the margin from its ends.
        ASSERT_FALSE(y.ticks.empty());
        EXPECT_NEAR(y.ticks.front().value - y.range.low, share * y.range.Span(), 1e-9);
        EXPECT_NEAR(y.range.high - y.ticks.back().value, share * y.range.Span(), 1e-9);
    }
}

// Where the plot and the labels go, with text measured as a fixed-pitch font of 6x13 pixels.
TextSize FixedPitch(const std::string& text) {
    // Counting bytes is right here because the degree sign is a single byte; "10:05" measures 30
    // by 13.
    return {6.0 * static_cast<double>(text.size()), 13.0};
}
// How far a point must stay from the plot's frame for a mark of this radius around it to fit
// inside.
constexpr double kMarkRadius = 4.5;

// `pauseAfter` shifts the second half of the points: Session(9, 2, 78) has points at 0, 2, 4 and 6
// s, then goes on at 86 s. The temperatures cycle from 22.5 to 25.5.
CSeries Session(int count, double spacing, double pauseAfter = 0) {
    CSeries series(XAxis::ClockTime);
    for (int i = 0; i < count; ++i) {
        series.Add({1797152400 + spacing * i + (pauseAfter > 0 && i >= count / 2 ? pauseAfter : 0),
                    22.5 + (i % 7) * 0.5});
    }
    return series;
}

CSeries Log(XAxis kind, int count) {
    TagLog log;
    // The interval alone decides the kind of axis that SeriesOfTagLog() chooses: 0 counts samples,
    // 15 counts minutes.
    log.logInterval = kind == XAxis::Minutes ? 15 : 0;
    for (int i = 0; i < count; ++i) {
        log.listing.temperatures.push_back(20.0 + 0.1 * (i % 40));
    }
    return SeriesOfTagLog(log);
}

TEST(ChartLayout, LabelsNeverOverlapAndPointsStayOffTheFrame) {
    struct Case {
        const char* what;
        CSeries series;
        double width, height;
    };
    // The least size depends on how wide the text is, so it has to be measured with the same
    // function that LayOut() gets below.
    const TextSize session = MinimumSize(XAxis::ClockTime, FixedPitch);
    const TextSize samples = MinimumSize(XAxis::Sample, FixedPitch);
    const Case cases[] = {
        {"one measurement, the least size", Session(1, 0), session.width, session.height},
        {"a series with a pause, the least size", Session(9, 2, 78), session.width, session.height},
        {"a series with a pause, the page's width", Session(9, 2, 78), 618, session.height},
        {"a day of measurements, a large window", Session(2880, 30), 1200, 600},
        {"a short session, a flat strip", Session(20, 37), 618, 80},
        {"a sample log, the least size", Log(XAxis::Sample, 3), samples.width, samples.height},
        {"a long sample log beside the report", Log(XAxis::Sample, 16000), 170, 300},
        {"a log by minutes beside the report", Log(XAxis::Minutes, 150), 170, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout layout = LayOut(c.series, c.width, c.height, FixedPitch, kMarkRadius);
        ExpectLabelsApart(layout, c.width, c.height);
        // The unit heads the temperature labels, the title comes below the x labels.
        EXPECT_FALSE(layout.xLabels.empty());
        EXPECT_EQ(layout.unit.text, "\xB0"
                                    "C");
        EXPECT_LE(layout.unit.box.Bottom(), layout.plot.y);
        EXPECT_EQ(layout.xTitle.text, c.series.XTitle());
        // Pixel y grows downwards: the plot's bottom comes first, then the labels, then the title
        // if the axis has one.
        for (const PlacedText& label : layout.xLabels) {
            EXPECT_GE(label.box.y, layout.plot.Bottom());
            if (!layout.xTitle.text.empty()) {
                EXPECT_LE(label.box.Bottom(), layout.xTitle.box.y);
            }
        }
        // Checks the margin in pixels, on all four sides: even on the smallest plot the free share
        // must be worth a whole mark radius.
        for (const Point& point : c.series.Points()) {
            EXPECT_GE(layout.ToX(point.x) - layout.plot.x, kMarkRadius);
            EXPECT_GE(layout.plot.Right() - layout.ToX(point.x), kMarkRadius);
            EXPECT_GE(layout.ToY(point.celsius) - layout.plot.y, kMarkRadius);
            EXPECT_GE(layout.plot.Bottom() - layout.ToY(point.celsius), kMarkRadius);
        }
    }
}

TEST(ChartLayout, TheLeastSizeShowsThreeTemperatureTicks) {
    for (const XAxis kind : {XAxis::ClockTime, XAxis::Sample, XAxis::Minutes}) {
        const TextSize least = MinimumSize(kind, FixedPitch);
        // Naming the type in the first element is enough; the bare braces after it cannot be
        // deduced by themselves and take it over.
        for (const auto& [low, high] : {std::pair{23.5, 23.5}, {20.1, 31.7}, {-40.0, 85.0}, {24.0, 26.0}}) {
            CSeries series(kind);
            // The same x values serve every kind of axis, so on the number axes they are ten-digit
            // numbers; only the temperature labels are counted here.
            series.Assign({{1797152400, low}, {1797152460, high}});
            const Layout layout = LayOut(series, least.width, least.height, FixedPitch, kMarkRadius);
            ASSERT_TRUE(layout.HasPlot()) << low << " .. " << high;
            EXPECT_GE(layout.yLabels.size(), 3u) << low << " .. " << high;
        }
    }
    // The x title takes a row of its own.
    EXPECT_GT(MinimumSize(XAxis::Sample, FixedPitch).height,
              MinimumSize(XAxis::ClockTime, FixedPitch).height);
}

TEST(ChartLayout, NoPlotWithoutPointsOrRoom) {
    const CSeries series = Session(5, 30);
    // Either dimension alone can rule out a plot: 618 wide is no help at a height of 45, nor 300
    // high at a width of 60.
    for (const auto& [width, height] :
         {std::pair{0.0, 0.0}, {1.0, 1.0}, {30.0, 12.0}, {120.0, 40.0}, {618.0, 45.0}, {60.0, 300.0}}) {
        const Layout layout = LayOut(series, width, height, FixedPitch, kMarkRadius);
        EXPECT_FALSE(layout.HasPlot()) << width << "x" << height;
        // Labels go together with the plot; none may be left over for a caller to draw by
        // themselves.
        EXPECT_TRUE(layout.Labels().empty()) << width << "x" << height;
    }
    EXPECT_FALSE(LayOut(CSeries(XAxis::ClockTime), 600, 400, FixedPitch, kMarkRadius).HasPlot());
    // A font that measures as nothing, in an area that is otherwise large enough, gives no plot
    // either.
    EXPECT_FALSE(LayOut(
                     series, 600, 400, [](const std::string&) { return TextSize{}; }, kMarkRadius)
                     .HasPlot());
}

TEST(ChartModel, TagLogBySampleNumberOrByMinutes) {
    TagLog log;
    log.listing.temperatures = {5.0, 6.0, 7.5};
    CSeries bySample = SeriesOfTagLog(log);
    EXPECT_EQ(bySample.Kind(), XAxis::Sample);
    EXPECT_STREQ(bySample.XTitle(), "sample");
    ASSERT_EQ(bySample.Points().size(), 3u);
    // Samples are numbered from 1, so the one at index 2 stands at 3.
    EXPECT_EQ(bySample.Points()[2].x, 3);
    EXPECT_EQ(bySample.Points()[2].celsius, 7.5);
    EXPECT_EQ(Labels(bySample.X(5).ticks), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(bySample.NewestLabel(), "7.50 \xB0"
                                      "C");

    // With an interval set, sample i stands at startupTime + i * logInterval: 5, 20 and 35
    // minutes.
    log.logInterval = 15;
    log.startupTime = 5;
    const CSeries byMinutes = SeriesOfTagLog(log);
    EXPECT_EQ(byMinutes.Kind(), XAxis::Minutes);
    EXPECT_STREQ(byMinutes.XTitle(), "min");
    EXPECT_EQ(byMinutes.Points()[0].x, 5);
    EXPECT_EQ(byMinutes.Points()[2].x, 35);
    // The ticks fall on round minutes, not on the samples; 0 and 40 lie outside the range even
    // with its margins.
    EXPECT_EQ(Labels(byMinutes.X(4).ticks), (std::vector<std::string>{"10", "20", "30"}));

    // A single sample still gets an axis of whole numbers around it.
    log = {};
    log.listing.temperatures = {21.0};
    EXPECT_EQ(Labels(SeriesOfTagLog(log).X(5).ticks), (std::vector<std::string>{"1", "2"}));
}

} // namespace
