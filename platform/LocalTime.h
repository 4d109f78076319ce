// The machine's local time. The Windows C runtime has neither localtime_r nor tm_gmtoff, and its
// strftime("%z") prints a fragment of the zone's name, so the offset from UTC is computed here, the same way
// on every platform.
#pragma once

#include <ctime>
#include <string>

namespace platform {

// The local and the UTC broken-down time of `time`; all fields zero when the system cannot tell.
std::tm LocalTimeOf(std::time_t time);
std::tm UtcTimeOf(std::time_t time);

// Seconds east of UTC of the local time at `time`, daylight saving included: the difference of the local and
// the UTC broken-down times.
long UtcOffsetSeconds(std::time_t time);

// ISO 8601's extended offset of the local time at `time`: "+01:00", "-05:30", "+00:00".
std::string UtcOffsetText(std::time_t time);

} // namespace platform
