// Statistics, reference errors and limit excursions of a temperature series, and the texts users type for
// a reference and for limits.
#include "SensorEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace evaluation;

std::vector<Reading> Readings(const std::vector<double>& celsius, std::optional<double> reference = {}) {
    std::vector<Reading> readings;
    for (size_t i = 0; i < celsius.size(); ++i) {
        readings.push_back({static_cast<double>(100 + 10 * i), celsius[i],
                            reference ? std::optional<double>(celsius[i] - *reference) : std::nullopt});
    }
    return readings;
}

TEST(SensorEvaluation, Statistics) {
    struct Case {
        std::vector<double> values;
        Summary expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{23.5}, {1, 23.5, 23.5, 23.5, 0}},
        {{2, 4, 4, 4, 5, 5, 7, 9}, {8, 2, 9, 5, std::sqrt(32.0 / 7)}},
        {{-4.25, -4.75}, {2, -4.75, -4.25, -4.5, std::sqrt(0.125)}},
        // Large values close together keep their spread.
        {{1e9 + 0.5, 1e9 + 1.5}, {2, 1e9 + 0.5, 1e9 + 1.5, 1e9 + 1, std::sqrt(0.5)}},
    };
    for (const Case& c : cases) {
        const Summary s = Summarize(c.values);
        EXPECT_EQ(s.count, c.expected.count);
        EXPECT_DOUBLE_EQ(s.min, c.expected.min);
        EXPECT_DOUBLE_EQ(s.max, c.expected.max);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        EXPECT_NEAR(s.stddev, c.expected.stddev, 1e-9) << c.values.size();
    }
}

TEST(SensorEvaluation, ErrorsOnlyOfReadingsWithAReference) {
    std::vector<Reading> readings = Readings({23.5, 24.0, 22.5}, 21.5);
    readings.push_back({200, 30.0, std::nullopt});
    const Evaluation e = Evaluate(readings, std::nullopt);
    EXPECT_EQ(e.celsius.count, 4u);
    ASSERT_TRUE(e.error);
    EXPECT_EQ(e.error->count, 3u);
    EXPECT_DOUBLE_EQ(e.error->mean, 11.0 / 6);
    EXPECT_DOUBLE_EQ(e.error->min, 1.0);
    EXPECT_DOUBLE_EQ(e.error->max, 2.5);
    EXPECT_DOUBLE_EQ(e.firstTime, 100);
    EXPECT_DOUBLE_EQ(e.lastTime, 200);
    EXPECT_FALSE(Evaluate(Readings({1, 2}), std::nullopt).error);
    EXPECT_TRUE(Evaluate(Readings({1, 2}), std::nullopt).excursions.empty());
}

TEST(SensorEvaluation, ExcursionsAreRunsOnOneSide) {
    struct Case {
        std::vector<double> values;
        std::vector<Excursion> expected;
    };
    const Limits limits{2.0, 8.0};
    const Case cases[] = {
        {{5, 5, 5}, {}},
        // On a limit is inside.
        {{2.0, 8.0}, {}},
        {{9, 10, 9.5, 5, 1}, {{0, 2, true, 10}, {4, 4, false, 1}}},
        // From above straight to below: two excursions.
        {{9, 1, 0.5}, {{0, 0, true, 9}, {1, 2, false, 0.5}}},
        {{1, 5, 1}, {{0, 0, false, 1}, {2, 2, false, 1}}},
    };
    for (const Case& c : cases) {
        const Evaluation e = Evaluate(Readings(c.values), limits, 15);
        ASSERT_EQ(e.excursions.size(), c.expected.size()) << c.values.size();
        size_t outside = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(e.excursions[i].first, c.expected[i].first);
            EXPECT_EQ(e.excursions[i].last, c.expected[i].last);
            EXPECT_EQ(e.excursions[i].above, c.expected[i].above);
            EXPECT_DOUBLE_EQ(e.excursions[i].extreme, c.expected[i].extreme);
            outside += c.expected[i].last - c.expected[i].first + 1;
        }
        EXPECT_EQ(e.outside, outside);
        ASSERT_TRUE(e.outsideMinutes);
        EXPECT_DOUBLE_EQ(*e.outsideMinutes, 15.0 * static_cast<double>(outside));
    }
    EXPECT_FALSE(Evaluate(Readings({9}), limits, 0).outsideMinutes) << "no interval: no time";
}

TEST(SensorEvaluation, TypedTemperaturesAndLimits) {
    const std::pair<const char*, std::optional<double>> celsius[] = {{"21.5", 21.5},
                                                                     {" -4,25 ", -4.25},
                                                                     {"+3", 3.0},
                                                                     {"0", 0.0},
                                                                     {"", std::nullopt},
                                                                     {"abc", std::nullopt},
                                                                     {"21.5x", std::nullopt},
                                                                     {"1e3", std::nullopt},
                                                                     {"+-3", std::nullopt},
                                                                     {"-300", std::nullopt},
                                                                     {"nan", std::nullopt},
                                                                     {"1001", std::nullopt}};
    for (const auto& [text, expected] : celsius) {
        EXPECT_EQ(ParseCelsius(text), expected) << text;
    }
    const std::pair<const char*, std::optional<std::pair<double, double>>> limits[] = {
        {"2:8", std::pair{2.0, 8.0}}, {"-20.5:-18", std::pair{-20.5, -18.0}},
        {"8:2", std::nullopt},        {"5:5", std::nullopt},
        {"2", std::nullopt},          {"2:", std::nullopt},
        {":8", std::nullopt},         {"2:8:9", std::nullopt}};
    for (const auto& [text, expected] : limits) {
        const std::optional<Limits> parsed = ParseLimits(text);
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(parsed->low, expected->first);
            EXPECT_EQ(parsed->high, expected->second);
        }
    }
}

TEST(SensorEvaluation, Lines) {
    const auto time = [](double t) { return std::to_string(static_cast<int>(t)); };
    const Evaluation e = Evaluate(Readings({23.5, 24.5, 31}, 21.5), Limits{22, 30}, 10);
    const std::vector<std::string> expected = {"Count: 3",
                                               "Min: 23.50 \xB0"
                                               "C   Max: 31.00 \xB0"
                                               "C",
                                               "Mean: 26.33 \xB0"
                                               "C   SD: 4.07 \xB0"
                                               "C",
                                               "First: 100   Last: 120",
                                               "Error mean: +4.83 \xB0"
                                               "C   SD: 4.07 \xB0"
                                               "C (3)",
                                               "Limits: 22.00 .. 30.00 \xB0"
                                               "C",
                                               "Outside: 1 (1 excursion), 10 min"};
    EXPECT_EQ(EvaluationLines(e, +time), expected);
    EXPECT_EQ(EvaluationLines(Evaluate({}, std::nullopt), +time), std::vector<std::string>{"Count: 0"});
}

} // namespace
