// A simulator's record of its traffic stays bounded and keeps the latest entries, in order.
#include "TrafficRecord.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(TrafficRecord, KeepsTheLatestHalfOnceOverTheLimit) {
    std::vector<int> record;
    for (int i = 0; i < 8; ++i) {
        record.push_back(i);
        sim::KeepLatest(record, 8);
    }
    EXPECT_EQ(record.size(), 8u); // at the limit nothing goes
    for (int i = 8; i < 1000; ++i) {
        record.push_back(i);
        sim::KeepLatest(record, 8);
        ASSERT_LE(record.size(), 8u);
        EXPECT_EQ(record.back(), i);
    }
    std::vector<int> latest(record.size());
    std::iota(latest.begin(), latest.end(), 1000 - static_cast<int>(record.size()));
    EXPECT_EQ(record, latest);
}
