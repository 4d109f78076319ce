#include "LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Days since 1970-01-01 of a broken-down date (proleptic Gregorian calendar).
long long DaysOf(const std::tm& time) {
    const long long year = static_cast<long long>(time.tm_year) + 1900 - (time.tm_mon < 2 ? 1 : 0);
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long month = time.tm_mon + 1;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + time.tm_mday - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

long long SecondsOf(const std::tm& time) {
    return DaysOf(time) * 86400 + time.tm_hour * 3600LL + time.tm_min * 60LL + time.tm_sec;
}

} // namespace

long UtcOffsetSeconds(std::time_t time) {
    const std::tm local = LocalTimeOf(time);
    const std::tm utc = UtcTimeOf(time);
    if (local.tm_mday == 0 || utc.tm_mday == 0) {
        return 0;
    }
    return static_cast<long>(SecondsOf(local) - SecondsOf(utc));
}

std::string UtcOffsetText(std::time_t time) {
    const long offset = UtcOffsetSeconds(time);
    // No zone is more than a day off UTC.
    const int minutes = static_cast<int>(std::labs(offset) / 60 % (24 * 60));
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

} // namespace platform
