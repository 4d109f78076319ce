#include <gtest/gtest.h>

#include "MeasurementFields.h"

namespace {

TEST(SecondsField, ParsesLikeStrtolAndClamps) {
    struct Case {
        const char* text;
        int32_t milliseconds, loadTime, interval;
    };
    const Case cases[] = {
        {"7", 7000, 7000, 7000},
        {"30", 30000, 30000, 30000},
        {"0", 0, 0, 90000},
        {"", 0, 0, 90000},
        {"abc", 0, 0, 90000},
        {"5s", 5000, 5000, 5000},
        {"  12 sec", 12000, 12000, 12000},
        {"+3", 3000, 3000, 3000},
        {"-5", -5000, 0, 90000},
        {"0x10", 0, 0, 90000},
        {"2147483", 2147483000, 2147483000, 2147483000},
        {"2147484", 2147483000, 2147483000, 2147483000},
        {"99999999999999999999999", 2147483000, 2147483000, 2147483000},
        {"-2147484", -2147483000, 0, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecondsFieldToMilliseconds(c.text), c.milliseconds);
        EXPECT_EQ(LoadTimeMilliseconds(c.text), c.loadTime);
        EXPECT_EQ(IntervalMilliseconds(c.text), c.interval);
    }
}

TEST(MeasurementTexts, DateAndTemperature) {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 1;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(FormatMeasurementTime(time), "Date:   01.12.2024 09:05:03");

    struct Case {
        double celsius;
        const char* text;
    };
    const Case cases[] = {
        {5.0, "Temperature:    5.00 \xB0"
              "C"},
        {23.5, "Temperature:   23.50 \xB0"
               "C"},
        {-12.5, "Temperature:   -12.50 \xB0"
                "C"},
        {395.25, "Temperature:   395.25 \xB0"
                 "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTemperature(c.celsius), c.text) << c.celsius;
    }
}

} // namespace
