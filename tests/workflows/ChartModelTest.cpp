// The charts' data model: nice steps, the temperature and time axes, and the series of a session and of a
// tag's log.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "ChartModel.h"

namespace {

using namespace chart;

std::vector<std::string> Labels(const std::vector<Tick>& ticks) {
    std::vector<std::string> labels;
    for (const Tick& tick : ticks) {
        labels.push_back(tick.label);
    }
    return labels;
}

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
        EXPECT_LE(axis.ticks.size(), static_cast<size_t>(c.maxIntervals) + 1);
    }
}

// Clock ticks fall on round local times: a zone an hour off UTC shows where UTC alignment would go wrong.
class ClockAxis : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    static constexpr double kTenOClock = 1797152400; // 2026-12-13 10:00:00 CET
};

TEST_F(ClockAxis, TicksAtRoundLocalTimes) {
    struct Case {
        Range range;
        int maxIntervals;
        std::vector<std::string> labels;
    };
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
    EXPECT_TRUE(ClockTicks({kTenOClock, kTenOClock}, 5).empty());
}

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
    EXPECT_EQ(series.NewestLabel(), "23.50 \xB0"
                                    "C");

    // Later points widen both axes; every point stays inside and the newest value is labelled.
    series.Add({kTenOClock + 612, 30.25});
    series.Add({kTenOClock + 1212, 19.0});
    x = series.X(6);
    const Axis y = series.Y(4);
    for (const Point& point : series.Points()) {
        EXPECT_GT(point.x, x.range.low);
        EXPECT_LT(point.x, x.range.high);
        EXPECT_GE(point.celsius, y.range.low);
        EXPECT_LE(point.celsius, y.range.high);
    }
    EXPECT_EQ(Labels(x.ticks), (std::vector<std::string>{"10:00", "10:05", "10:10", "10:15", "10:20"}));
    EXPECT_EQ(Labels(y.ticks), (std::vector<std::string>{"15", "20", "25", "30", "35"}));
    EXPECT_EQ(series.NewestLabel(), "19.00 \xB0"
                                    "C");
    EXPECT_STREQ(series.XTitle(), "");
}

// Days of measurements draw as a few points per pixel column, keeping every peak and the newest value.
TEST(ChartModel, LongSeriesAreThinnedWithoutLosingPeaks) {
    CSeries series(XAxis::ClockTime);
    for (int i = 0; i < 50000; ++i) {
        series.Add({1797152400.0 + 2 * i, i == 31234 ? 41.0 : i == 777 ? -3.5 : 23.0 + (i % 5) * 0.5});
    }
    const std::vector<Point> drawn = series.DrawnPoints(300);
    EXPECT_LE(drawn.size(), 601u);
    EXPECT_TRUE(
        std::is_sorted(drawn.begin(), drawn.end(), [](const Point& a, const Point& b) { return a.x < b.x; }));
    auto has = [&drawn](double celsius) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const Point& p) { return p.celsius == celsius; });
    };
    EXPECT_TRUE(has(41.0));
    EXPECT_TRUE(has(-3.5));
    EXPECT_TRUE(has(25.0));
    EXPECT_EQ(drawn.back().x, series.Points().back().x);

    CSeries few(XAxis::Sample);
    few.Assign({{1, 20}, {2, 21}, {3, 19}});
    EXPECT_EQ(few.DrawnPoints(2).size(), 3u) << "no more than two points per column: all drawn";
    EXPECT_EQ(few.DrawnPoints(0).size(), 3u);
}

TEST(ChartModel, TagLogBySampleNumberOrByMinutes) {
    TagLog log;
    log.listing.temperatures = {5.0, 6.0, 7.5};
    CSeries bySample = SeriesOfTagLog(log);
    EXPECT_EQ(bySample.Kind(), XAxis::Sample);
    EXPECT_STREQ(bySample.XTitle(), "sample");
    ASSERT_EQ(bySample.Points().size(), 3u);
    EXPECT_EQ(bySample.Points()[2].x, 3);
    EXPECT_EQ(bySample.Points()[2].celsius, 7.5);
    EXPECT_EQ(Labels(bySample.X(5).ticks), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(bySample.NewestLabel(), "7.50 \xB0"
                                      "C");

    log.logInterval = 15;
    log.startupTime = 5;
    const CSeries byMinutes = SeriesOfTagLog(log);
    EXPECT_EQ(byMinutes.Kind(), XAxis::Minutes);
    EXPECT_STREQ(byMinutes.XTitle(), "min");
    EXPECT_EQ(byMinutes.Points()[0].x, 5);
    EXPECT_EQ(byMinutes.Points()[2].x, 35);
    EXPECT_EQ(Labels(byMinutes.X(4).ticks), (std::vector<std::string>{"10", "20", "30"}));

    // A single sample still gets an axis of whole numbers around it.
    log = {};
    log.listing.temperatures = {21.0};
    EXPECT_EQ(Labels(SeriesOfTagLog(log).X(5).ticks), (std::vector<std::string>{"1", "2"}));
}

} // namespace
