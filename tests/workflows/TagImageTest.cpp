#include <gtest/gtest.h>

#include <optional>

#include <initializer_list>
#include <utility>

#include "TagImage.h"

namespace {

CTagImage ImageWithTid(std::initializer_list<std::pair<int, uint32_t>> words) {
    CTagImage tag;
    for (const auto& [address, value] : words) {
        tag.m_tidWords[address] = value;
    }
    tag.DecodeTid();
    return tag;
}

TEST(TagImageDecode, IdentificationWords) {
    struct Case {
        uint32_t word0, word1;
        int aci, mid, major, minor, revision;
    };
    const Case cases[] = {
        {0xE2AB, 0xC123, 0xE2, 0xABC, 1, 2, 3},
        {0xE23A, 0x7112, 0xE2, 0x3A7, 1, 1, 2},
        {0x0000, 0x0000, 0x00, 0x000, 0, 0, 0},
        {0xFFFF, 0xFFFF, 0xFF, 0xFFF, 15, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word0 << " " << c.word1);
        const CTagImage tag = ImageWithTid({{0, c.word0}, {1, c.word1}});
        EXPECT_EQ(tag.m_tagAci, c.aci);
        EXPECT_EQ(tag.m_tagMid, c.mid);
        EXPECT_EQ(tag.m_tagVersionMajor, c.major);
        EXPECT_EQ(tag.m_tagVersionMinor, c.minor);
        EXPECT_EQ(tag.m_tagRevision, c.revision);
    }
}

TEST(TagImageDecode, StatusAndCommandStatus) {
    struct Case {
        uint32_t status, commandStatusWord;
        bool started, active, overflow, battery, alarm, outband;
        int counter, cmdStatus;
    };
    const Case cases[] = {
        {0x8000, 0x0000, true, false, false, false, false, false, 0, 0},
        {0x4000, 0x1FFF, false, true, false, false, false, false, 0, 1},
        {0x2000, 0xF000, false, false, true, false, false, false, 0, 15},
        {0x0800, 0x0000, false, false, false, true, false, false, 0, 0},
        {0x0400, 0x0000, false, false, false, false, true, false, 0, 0},
        {0x0200, 0x0000, false, false, false, false, false, true, 0, 0},
        {0x1000, 0x0000, false, false, false, false, false, false, 0, 0}, // bit 12 is not interpreted
        {0x81FF, 0x2000, true, false, false, false, false, false, 511, 2},
        {0xFFFF, 0xFFFF, true, true, true, true, true, true, 511, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        const CTagImage tag = ImageWithTid({{2, c.status}, {15, c.commandStatusWord}});
        EXPECT_EQ(tag.m_logStarted, c.started);
        EXPECT_EQ(tag.m_loggingActive, c.active);
        EXPECT_EQ(tag.m_memoryOverflow, c.overflow);
        EXPECT_EQ(tag.m_batteryError, c.battery);
        EXPECT_EQ(tag.m_alarmOverflow, c.alarm);
        EXPECT_EQ(tag.m_outbandMode, c.outband);
        EXPECT_EQ(tag.m_logCounter, c.counter);
        EXPECT_EQ(tag.m_cmdStatus, c.cmdStatus);
    }
}

TEST(TagImageDecode, CalibrationAndConversion) {
    struct Case {
        uint32_t calibration;
        int raw;
        double slope, offset, celsius;
    };
    const Case cases[] = {
        {0x2D32, 100, 0.50, 45.0, 5.00},
        {0x1400, 30, 1.00, 20.0, 10.00}, // slope byte 0 means 1 degree per
                                         // LSB
        {0xFFFF, 0, 2.55, 255.0, -255.00},
        {0xFFFF, 255, 2.55, 255.0, 395.25},
        {0x0001, 7, 0.01, 0.0, 0.07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.calibration);
        const CTagImage tag = ImageWithTid({{3, c.calibration}});
        EXPECT_EQ(tag.m_slopeRaw, static_cast<int>(c.calibration & 0xFF));
        EXPECT_EQ(tag.m_offsetRaw, static_cast<int>(c.calibration >> 8));
        EXPECT_DOUBLE_EQ(tag.m_tempSlope, c.slope);
        EXPECT_DOUBLE_EQ(tag.m_tempOffset, c.offset);
        EXPECT_NEAR(tag.RawToCelsius(static_cast<uint8_t>(c.raw)), c.celsius, 1e-9);
    }
}

TEST(TagImageDecode, MemorySizesFollowTheLogSize) {
    struct Case {
        uint32_t logSizeWord;
        int logSize, userWords, reservedWords;
    };
    const Case cases[] = {
        {0x000A, 10, 467, 20}, {0x0000, 0, 477, 10},       {0x01DC, 476, 1, 486},
        {0x01DD, 477, 0, 487}, {0x0FFF, 4095, -3618, 487}, {0xF00A, 10, 467, 20}, // mode bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.logSizeWord);
        const CTagImage tag = ImageWithTid({{10, c.logSizeWord}});
        EXPECT_EQ(tag.m_logSize, c.logSize);
        EXPECT_EQ(tag.m_userWordCount, c.userWords);
        EXPECT_EQ(tag.m_reservedWordCount, c.reservedWords);
    }
}

TEST(TagImageDecode, ConfigurationWordsAndTimes) {
    const CTagImage tag = ImageWithTid({{11, 0x0005}, {12, 0xFFFF}});
    EXPECT_EQ(tag.m_startupTime, 5u);
    EXPECT_EQ(tag.m_logInterval, 65535u);
    EXPECT_EQ(CTagImage::CONFIG_LOG_SIZE_WORD, 0x000A);
    EXPECT_EQ(CTagImage::TAG_CMD_START, 0x1000);
    EXPECT_EQ(CTagImage::TAG_CMD_STOP, 0x2000);
}

TEST(TagImage, MeasurementTemperatureAveragesTheSamplesItHas) {
    struct Case {
        uint32_t calibration, word9;
        std::optional<double> celsius;
    };
    const Case cases[] = {
        {0x2D32, 0x6464, 5.00},         {0x2D32, 0x6664, 5.50},
        {0x1400, 0x0014, 0.00}, // empty second slot: the first sample alone
        {0x2D32, 0x6600, 6.00}, // empty first slot: the second sample alone
        {0x2D32, 0x0000, std::nullopt},
    };
    for (const Case& c : cases) {
        CTagImage tag = ImageWithTid({{3, c.calibration}});
        tag.m_reservedWords[9] = c.word9;
        EXPECT_EQ(tag.MeasurementTemperature(), c.celsius) << std::hex << c.word9;
    }
}

TEST(TagImage, EpcLengthCode) {
    struct Case {
        uint32_t pcWord;
        int code, shown;
    };
    const Case cases[] = {{0x3000, 6, 6}, {0x2000, 4, 4}, {0x0000, 0, 6}, {0x4000, 0, 6},
                          {0x0800, 1, 1}, {0x2800, 5, 5}, {0x3800, 7, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTagImage::EpcLengthCode(c.pcWord), c.code) << std::hex << c.pcWord;
        EXPECT_EQ(CTagImage::EpcWordsShown(c.code), c.shown) << c.code;
    }
}

} // namespace
