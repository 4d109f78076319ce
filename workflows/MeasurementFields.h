// The seconds fields of the measurement page and the texts that show a measurement. Pure: no I/O, no wx.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Reads a seconds field as strtol does with base 10 (leading blanks and a sign accepted, parsing stops at the
// first non-digit, no digits give 0) and returns milliseconds. Seconds whose millisecond value would not fit
// a signed 32-bit int are clamped to the largest (or smallest) that fits.
int32_t SecondsFieldToMilliseconds(const std::string& text);

// Wait between the start and the stop command: negative values give no wait.
int32_t LoadTimeMilliseconds(const std::string& text);

// Wait between two continuous measurements: 0 or negative values give the default of 90 s.
inline constexpr int32_t kDefaultIntervalMilliseconds = 90000;
int32_t IntervalMilliseconds(const std::string& text);

// "Date:   %d.%m.%Y %H:%M:%S" of the measurement time.
std::string FormatMeasurementTime(const std::tm& time);
// "Temperature:   %5.2f °C" with the degree sign as the byte 0xB0.
std::string FormatTemperature(double celsius);
