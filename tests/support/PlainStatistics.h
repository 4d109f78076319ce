// Mean and sample standard deviation worked out the plain way, for tests that check the program's
// statistics against values of their own.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace plainstats {

inline std::pair<double, double> MeanAndSpread(const std::vector<double>& values) {
    double sum = 0, squares = 0;
    for (const double v : values) {
        sum += v;
    }
    const double mean = sum / static_cast<double>(values.size());
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return {mean, values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0.0};
}

} // namespace plainstats
