// The line faults of the simulators: which replies they hit and what they do to them.
#include "LineFaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What a device put on the line: each write, and the pauses before them.
struct RecordedLine : sim::DeviceOutput {
    void Write(std::span<const uint8_t> bytes) override { writes.emplace_back(bytes.begin(), bytes.end()); }
    bool Pause(std::chrono::milliseconds duration) override {
        paused += duration;
        return true;
    }
    std::vector<Bytes> writes;
    std::chrono::milliseconds paused{0};
};

TEST(LineFaults, EachFaultHitsEveryKthReply) {
    const Bytes reply = {0x10, 0x11, 0x30, 0x13, 0x14, 0x15};
    const Bytes junk(std::begin(sim::kLineJunk), std::end(sim::kLineJunk));
    struct Case {
        sim::LineFaults faults;
        std::vector<Bytes> thirdReplyWrites;
        std::chrono::milliseconds paused;
    };
    const std::vector<Case> cases = {
        {{.lateEvery = 3, .lateBy = std::chrono::milliseconds(1300)},
         {reply},
         std::chrono::milliseconds(1300)},
        {{.junkEvery = 3}, {junk, reply}, {}},
        {{.cutEvery = 3}, {{0x10, 0x11, 0x30}}, {}},
        {{.garbleEvery = 3}, {{0x10, 0x11, 0x30, 0x53, 0x14, 0x15}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases.data());
        sim::LineFaultInjector injector;
        injector.Set(c.faults);
        for (int i = 1; i <= 6; ++i) {
            RecordedLine line;
            ASSERT_TRUE(injector.Deliver(reply, line));
            const bool hit = i % 3 == 0;
            EXPECT_EQ(line.writes, hit ? c.thirdReplyWrites : std::vector<Bytes>{reply}) << i;
            EXPECT_EQ(line.paused, hit ? c.paused : std::chrono::milliseconds(0)) << i;
        }
    }
}

TEST(LineFaults, EveryReplyTakesTheReadersWorkingTime) {
    sim::LineFaultInjector injector;
    injector.Set({.answerTime = std::chrono::milliseconds(30), .lateEvery = 2});
    const Bytes reply = {0x01};
    RecordedLine first, second;
    ASSERT_TRUE(injector.Deliver(reply, first));
    ASSERT_TRUE(injector.Deliver(reply, second));
    EXPECT_EQ(first.paused, std::chrono::milliseconds(30));
    EXPECT_EQ(second.paused, std::chrono::milliseconds(30 + 1300));
}

} // namespace
