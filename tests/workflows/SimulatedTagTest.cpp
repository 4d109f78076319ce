// The simulated tag seen through the tool's own decode: what a measurement cycle leaves in the TID and
// RESERVED banks must read back as the temperature the simulation was set to.
#include <gtest/gtest.h>

#include "SimTag.h"
#include "TagImage.h"

namespace {

class SimulatedTagTest : public testing::Test {
protected:
    SimulatedTagTest() {
        tag.SetClock([this] { return now; });
    }

    void LoadTid(CTagImage& image) {
        std::vector<uint16_t> words;
        ASSERT_TRUE(tag.ReadWords(sim::BankTid, 0, CTagImage::TID_WORD_COUNT, words));
        std::copy(words.begin(), words.end(), image.m_tidWords);
        image.DecodeTid();
    }

    void LoadReserved(CTagImage& image, int first, int count) {
        std::vector<uint16_t> words;
        ASSERT_TRUE(tag.ReadWords(sim::BankReserved, first, count, words));
        std::copy(words.begin(), words.end(), image.m_reservedWords + first);
    }

    void Measure(std::chrono::seconds loadTime) {
        ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));
        now += loadTime;
        ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP));
    }

    sim::SimTag::Clock::time_point now = sim::SimTag::Clock::now();
    sim::SimTag tag;
};

TEST_F(SimulatedTagTest, MeasurementReadsBackAsTheSetTemperature) {
    struct Case {
        double celsius;
        uint16_t calibration;
        std::chrono::seconds loadTime;
        int logCounter;
    };
    const Case cases[] = {
        {23.5, 0x2D32, std::chrono::seconds(7), 4}, // 8 samples, two per word
        {5.0, 0x2D32, std::chrono::seconds(0), 1},  // the two samples of word 9 only
        {-15.0, 0x1400, std::chrono::seconds(2), 2},
        {60.0, 0x2864, std::chrono::seconds(30), 10}, // more samples than the log of 10 words holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celsius);
        tag.SetTemperature(c.celsius);
        tag.SetCalibration(c.calibration);
        Measure(c.loadTime);

        CTagImage image;
        LoadTid(image);
        EXPECT_TRUE(image.m_logStarted);
        EXPECT_FALSE(image.m_loggingActive);
        EXPECT_FALSE(image.m_outbandMode);
        EXPECT_EQ(image.m_memoryOverflow, c.loadTime.count() >= 20);
        EXPECT_EQ(image.m_logCounter, c.logCounter);
        EXPECT_NE(image.m_cmdStatus, 0);

        LoadReserved(image, CTagImage::RESERVED_FIRST_READ_WORD, CTagImage::RESERVED_MEASUREMENT_READ_COUNT);
        EXPECT_NEAR(image.MeasurementTemperature().value_or(-999), c.celsius, image.m_tempSlope / 2);
        for (int k = 0; k < image.m_logCounter; ++k) {
            const uint32_t word = tag.Word(sim::BankReserved, CTagImage::RESERVED_MEASUREMENT_WORD + k);
            EXPECT_NEAR(image.RawToCelsius(word & 0xFF), c.celsius, image.m_tempSlope / 2) << k;
        }
    }
}

TEST_F(SimulatedTagTest, LoggingIsActiveBetweenStartAndStop) {
    ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));
    CTagImage image;
    LoadTid(image);
    EXPECT_TRUE(image.m_logStarted);
    EXPECT_TRUE(image.m_loggingActive);
    EXPECT_EQ(image.m_logCounter, 0);
}

TEST_F(SimulatedTagTest, ConfigurationWordsReadBack) {
    const std::pair<int, uint16_t> writes[] = {
        {CTagImage::TID_WORD_LOG_SIZE, 0x0020},
        {CTagImage::TID_WORD_LOG_SIZE, CTagImage::CONFIG_LOG_SIZE_WORD},
        {CTagImage::TID_WORD_STARTUP_TIME, 0x0005},
        {CTagImage::TID_WORD_LOG_INTERVAL, 0x0003}};
    for (const auto& [address, value] : writes) {
        ASSERT_TRUE(tag.WriteWord(sim::BankTid, address, value));
        EXPECT_EQ(tag.Word(sim::BankTid, address), value) << address;
    }
    CTagImage image;
    LoadTid(image);
    EXPECT_EQ(image.m_logSize, 10);
    EXPECT_EQ(image.m_startupTime, 5u);
    EXPECT_EQ(image.m_logInterval, 3u);
    EXPECT_EQ(image.m_tagMid, sim::kSimTagMid);
    EXPECT_EQ(image.m_tagMid, CTagImage::MAKER_MID);
}

// What the tests compare rows with: each start/stop cycle with the samples the tag logged in it, a cycle
// whose field went off while it logged, one that a second start replaced, and every command word received.
TEST_F(SimulatedTagTest, LogCyclesKeepWhatTheTagDid) {
    tag.SetTemperature(23.5);
    Measure(std::chrono::seconds(3));
    ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));
    ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));
    tag.SetFieldPower(false);
    CTagImage image;
    LoadTid(image);
    EXPECT_FALSE(image.m_loggingActive) << "a batteryless tag keeps no log through a power loss";
    EXPECT_EQ(image.m_logCounter, 0);
    tag.SetFieldPower(true);
    ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP));
    LoadTid(image);
    EXPECT_EQ(image.m_logCounter, 0) << "a stop after the power loss finds no log";

    const std::vector<sim::LogCycle> cycles = tag.LogCycles();
    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_EQ(cycles[0].end, sim::LogCycle::End::Stopped);
    const uint8_t raw = sim::SimTag::RawSample(23.5, 0x2D32);
    EXPECT_EQ(cycles[0].samples, std::vector<uint8_t>(4, raw)); // at the start and one a second
    EXPECT_EQ(cycles[0].measurementWord, tag.Word(sim::BankReserved, CTagImage::RESERVED_MEASUREMENT_WORD));
    EXPECT_EQ(cycles[0].measurementWord, raw << 8 | raw);
    EXPECT_EQ(cycles[1].end, sim::LogCycle::End::Restarted);
    EXPECT_EQ(cycles[2].end, sim::LogCycle::End::PowerLost);
    EXPECT_TRUE(cycles[2].samples.empty());
    EXPECT_EQ(tag.CommandWords(), (std::vector<uint16_t>{CTagImage::TAG_CMD_START, CTagImage::TAG_CMD_STOP,
                                                         CTagImage::TAG_CMD_START, CTagImage::TAG_CMD_START,
                                                         CTagImage::TAG_CMD_STOP}));
}

TEST_F(SimulatedTagTest, FaultsFailOnlyWhatTheyName) {
    tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, true);
    EXPECT_FALSE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));
    EXPECT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE, CTagImage::CONFIG_LOG_SIZE_WORD));
    EXPECT_EQ(tag.Word(sim::BankTid, 2) & 0x8000, 0) << "a failed start command must not start the log";
    tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, false);
    EXPECT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START));

    // A write acknowledged that the tag did not keep, and a command acknowledged that it did not carry out.
    tag.SetWriteFault(sim::BankUser, 6, sim::WriteFault::Unkept);
    EXPECT_TRUE(tag.WriteWord(sim::BankUser, 6, 0xC0FE));
    EXPECT_EQ(tag.Word(sim::BankUser, 6), 0x5506);
    tag.SetWriteFault(sim::BankUser, 6, sim::WriteFault::None);
    EXPECT_TRUE(tag.WriteWord(sim::BankUser, 6, 0xC0FE));
    EXPECT_EQ(tag.Word(sim::BankUser, 6), 0xC0FE);
    tag.SetIgnoredCommand(CTagImage::TAG_CMD_STOP, true);
    EXPECT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP));
    EXPECT_NE(tag.Word(sim::BankTid, 2) & 0x4000, 0) << "logging active";
    tag.SetIgnoredCommand(CTagImage::TAG_CMD_STOP, false);
    EXPECT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP));
    EXPECT_EQ(tag.Word(sim::BankTid, 2) & 0x4000, 0) << "logging active";

    std::vector<uint16_t> words;
    tag.SetReadFault(sim::BankTid, true);
    EXPECT_FALSE(tag.ReadWords(sim::BankTid, 0, 16, words));
    EXPECT_TRUE(tag.ReadWords(sim::BankEpc, 0, 8, words));
    tag.SetReadFault(sim::BankTid, false);
    EXPECT_TRUE(tag.ReadWords(sim::BankTid, 0, 16, words));
}

} // namespace
