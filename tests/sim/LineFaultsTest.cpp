// The line faults of the simulators: which replies they hit and what they do to them.
#include "LineFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What a device put on the line: each write, and the pauses before them.
struct RecordedLine : sim::DeviceOutput {
    // Keeps each write as its own entry, so a reply sent in one piece differs from the same bytes
    // sent singly.
    void Write(std::span<const uint8_t> bytes) override { writes.emplace_back(bytes.begin(), bytes.end()); }
    // Adds up the time instead of sleeping, so long delays cost the tests nothing; true tells the
    // sender to carry on.
    bool Pause(std::chrono::milliseconds duration) override {
        paused += duration;
        return true;
    }
    void DropInput() override { droppedInput = true; }
    void HangUp() override { hungUp = true; }
    std::vector<Bytes> writes;
    std::chrono::milliseconds paused{0};
    bool droppedInput = false;
    bool hungUp = false;
};

TEST(LineFaults, EachFaultHitsEveryKthReply) {
    const Bytes reply = {0x10, 0x11, 0x30, 0x13, 0x14, 0x15};
    const Bytes junk(std::begin(sim::kLineJunk), std::end(sim::kLineJunk));
    const Bytes firstHalf = {0x10, 0x11, 0x30};
    using std::chrono::milliseconds;
    // What the third and sixth replies must look like under one fault; the other replies must pass
    // untouched.
    struct Case {
        sim::LineFaults faults;
        std::vector<Bytes> thirdReplyWrites;
        std::chrono::milliseconds paused;
        bool dropsInput = false;
        bool hangsUp = false;
    };
    // Cut, reset and vanish send only the first three of six bytes. Garble turns 0x13 into 0x53,
    // one flipped bit in the fourth byte. Trickle waits between bytes but not before the first: 5
    // gaps of 20 ms make 100 ms.
    const std::vector<Case> cases = {
        {{.lateEvery = 3, .lateBy = std::chrono::milliseconds(1300)},
         {reply},
         std::chrono::milliseconds(1300)},
        {{.junkEvery = 3}, {junk, reply}, {}},
        {{.cutEvery = 3}, {{0x10, 0x11, 0x30}}, {}},
        {{.garbleEvery = 3}, {{0x10, 0x11, 0x30, 0x53, 0x14, 0x15}}, {}},
        {{.trickleEvery = 3, .trickleGap = milliseconds(20)},
         {{0x10}, {0x11}, {0x30}, {0x13}, {0x14}, {0x15}},
         milliseconds(100)},
        {{.trailEvery = 3}, {reply, junk}, {}},
        {{.repeatEvery = 3, .repeatAfter = milliseconds(7)}, {reply, reply}, milliseconds(7)},
        {{.resetEvery = 3, .resetTime = milliseconds(300)}, {firstHalf}, milliseconds(300), true},
        {{.vanishEvery = 3}, {firstHalf}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases.data());
        // A new injector for each case starts the count of replies afresh.
        sim::LineFaultInjector injector;
        injector.Set(c.faults);
        for (int i = 1; i <= 6; ++i) {
            // A new recording for each reply, so writes and pauses are not carried over from the
            // one before.
            RecordedLine line;
            const bool hit = i % 3 == 0;
            // A device that went away has nothing more to send.
            EXPECT_EQ(injector.Deliver(reply, line), !(hit && c.hangsUp)) << i;
            EXPECT_EQ(line.writes, hit ? c.thirdReplyWrites : std::vector<Bytes>{reply}) << i;
            EXPECT_EQ(line.paused, hit ? c.paused : std::chrono::milliseconds(0)) << i;
            EXPECT_EQ(line.droppedInput, hit && c.dropsInput) << i;
            EXPECT_EQ(line.hungUp, hit && c.hangsUp) << i;
        }
        // Of six replies, numbers 3 and 6 are hit.
        EXPECT_EQ(injector.FaultedReplies(), 2);
    }
}

TEST(LineFaults, EveryReplyTakesTheReadersWorkingTime) {
    sim::LineFaultInjector injector;
    // No lateBy is given, so the late reply uses the default delay, which the last check expects
    // to be 1300 ms.
    injector.Set({.answerTime = std::chrono::milliseconds(30), .lateEvery = 2});
    const Bytes reply = {0x01};
    RecordedLine first, second;
    ASSERT_TRUE(injector.Deliver(reply, first));
    ASSERT_TRUE(injector.Deliver(reply, second));
    EXPECT_EQ(first.paused, std::chrono::milliseconds(30));
    // The delay comes on top of the working time and does not replace it: 30 + 1300 = 1330 ms.
    EXPECT_EQ(second.paused, std::chrono::milliseconds(30 + 1300));
}

// An overtaken late reply waits while the replies after it go out, and comes when its time has come; a limit
// on late replies lets exactly one request of a run get a late reply.
TEST(LineFaults, OvertakenLateRepliesComeAfterTheLaterOnes) {
    using std::chrono::milliseconds;
    sim::LineFaultInjector injector;
    injector.Set({.lateEvery = 2, .lateBy = milliseconds(60), .lateTimes = 1, .lateOvertakes = true});
    const Bytes first = {0x01}, second = {0x02}, third = {0x03}, fourth = {0x04};
    RecordedLine line;
    ASSERT_TRUE(injector.Deliver(first, line));
    ASSERT_TRUE(injector.Deliver(second, line));
    ASSERT_TRUE(injector.Deliver(third, line));
    EXPECT_EQ(line.writes, (std::vector<Bytes>{first, third}));
    EXPECT_EQ(line.paused, milliseconds(0)) << "an overtaken reply holds nothing back";
    EXPECT_EQ(injector.HeldReplies(), 1u);
    injector.SendDue(line);
    EXPECT_EQ(line.writes.size(), 2u) << "not before its time";
    std::this_thread::sleep_for(milliseconds(80));
    // The fourth reply would be late too but for the limit; the held one goes out before it.
    ASSERT_TRUE(injector.Deliver(fourth, line));
    EXPECT_EQ(line.writes, (std::vector<Bytes>{first, third, second, fourth}));
    EXPECT_EQ(injector.HeldReplies(), 0u);
    EXPECT_EQ(injector.FaultedReplies(), 1);
}

TEST(LineFaults, ChatterNeverEndsAFrameOrLine) {
    sim::LineFaultInjector injector;
    // With every reply hit, the first one already shows the fault.
    injector.Set({.chatterEvery = 1, .chatterFor = std::chrono::milliseconds(20)});
    RecordedLine line;
    ASSERT_TRUE(injector.Deliver(Bytes{0x02, 0x31, 0x03, 0x30}, line));
    // Without this the loop below would pass on an empty recording.
    ASSERT_FALSE(line.writes.empty());
    for (const Bytes& write : line.writes) {
        // Each write must be exactly the junk, so the reply itself is lost in the chatter,
        // although Deliver still returns true.
        EXPECT_EQ(write, Bytes(std::begin(sim::kLineJunk), std::end(sim::kLineJunk)));
    }
    // ETX, CR, the bus frame's start and end bytes: none of them is in the junk.
    for (uint8_t end : {0x03, 0x0D, 0xFD, 0xFE}) {
        // A host that reads until an end byte therefore cannot take chatter for a finished reply.
        EXPECT_EQ(std::count(std::begin(sim::kLineJunk), std::end(sim::kLineJunk), end), 0);
    }
}

} // namespace
