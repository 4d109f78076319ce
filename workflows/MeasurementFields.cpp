#include "MeasurementFields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

int32_t SecondsFieldToMilliseconds(const std::string& text) {
    constexpr long kMaxSeconds = std::numeric_limits<int32_t>::max() / 1000;
    constexpr long kMinSeconds = std::numeric_limits<int32_t>::min() / 1000;
    const long seconds = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp(seconds, kMinSeconds, kMaxSeconds) * 1000);
}

int32_t LoadTimeMilliseconds(const std::string& text) {
    return std::max<int32_t>(0, SecondsFieldToMilliseconds(text));
}

int32_t IntervalMilliseconds(const std::string& text) {
    const int32_t milliseconds = SecondsFieldToMilliseconds(text);
    return milliseconds > 0 ? milliseconds : kDefaultIntervalMilliseconds;
}

std::string FormatMeasurementTime(const std::tm& time) {
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "Date:   %d.%m.%Y %H:%M:%S", &time);
    return std::string(text, length);
}

std::string FormatTemperature(double celsius) {
    char text[64];
    const int length = std::snprintf(text, sizeof text,
                                     "Temperature:   %5.2f \xB0"
                                     "C",
                                     celsius);
    return std::string(text, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}
