#include "LocalTime.h"

namespace platform {

std::tm LocalTimeOf(std::time_t time) {
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        return {};
    }
    return local;
}

std::tm UtcTimeOf(std::time_t time) {
    std::tm utc{};
    if (::gmtime_r(&time, &utc) == nullptr) {
        return {};
    }
    return utc;
}

} // namespace platform
