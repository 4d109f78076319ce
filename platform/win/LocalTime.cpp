#include "LocalTime.h"

namespace platform {

std::tm LocalTimeOf(std::time_t time) {
    std::tm local{};
    if (::localtime_s(&local, &time) != 0) {
        return {};
    }
    return local;
}

std::tm UtcTimeOf(std::time_t time) {
    std::tm utc{};
    if (::gmtime_s(&utc, &time) != 0) {
        return {};
    }
    return utc;
}

} // namespace platform
