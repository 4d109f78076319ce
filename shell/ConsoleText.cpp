#include "ConsoleText.h"

#include <cstdio>

#include "LocalTime.h"

std::string ConsoleTimeStamp(std::time_t seconds, int milliseconds) {
    const std::tm local = platform::LocalTimeOf(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds % 1000);
    return text;
}

std::string StampLines(std::string_view text, std::string_view stamp, bool& atLineStart) {
    std::string stamped;
    stamped.reserve(text.size() + stamp.size());
    for (const char c : text) {
        if (atLineStart) {
            stamped += stamp;
            atLineStart = false;
        }
        stamped += c;
        atLineStart = c == '\n';
    }
    return stamped;
}
