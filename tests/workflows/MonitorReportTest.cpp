#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorReport.h"
#include "Product.h"

namespace {

std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

// A tag as "Configure Tag" leaves it after one measurement of three log words.
CTagImage MeasuredTag() {
    CTagImage tag;
    const uint32_t epc[] = {0x1234, 0x3000, 0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, 0x0A51};
    std::copy(std::begin(epc), std::end(epc), tag.m_epcWords);
    tag.m_tidWords[0] = 0xE23A;
    tag.m_tidWords[1] = 0x7112;
    tag.m_tidWords[2] = 0x8003;
    tag.m_tidWords[3] = 0x2D32;
    tag.m_tidWords[10] = 0x000A;
    tag.m_tidWords[15] = 0x1000;
    tag.m_reservedWords[9] = 0x6464;
    tag.m_reservedWords[10] = 0x0066;
    tag.DecodeTid();
    return tag;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
    return lines;
}

TEST(MonitorReport, WholeReportByteForByte) {
    CTagImage tag = MeasuredTag();
    const std::string expected = "       QZL3902 Batteryless Temperature Measurement 1.0\n"
                                 "\n"
                                 "                     Date:\t05. Mar 2024, 14:07:09\n"
                                 "\n"
                                 "                      EPC:\t0x3008 33B2 DDD9 0140 0000 0A51\n"
                                 "                      TID:\t0xE23A 7112\n"
                                 "\n"
                                 "                  Tag ACI:\t0xE2\n"
                                 "                  TAG MID:\t0x3A7\tOrvane GmbH\n"
                                 "              Tag Version:\tv01.01\n"
                                 "             Tag Revision:\tv02\n"
                                 "\n"
                                 "             Log Status:\tLogging Started\r\n"
                                 "             CMD Status:\t0x01\n"
                                 "        Activity Status:\tLogging not Active\r\n"
                                 "          Memory Status:\tMemory OK\r\n"
                                 "           Alarm Status:\tAlarm not set\r\n"
                                 "         Battery Status:\tBatt OK\r\n"
                                 "               Log Mode:\tContinuous\r\n"
                                 "\r\n"
                                 "               Log Size:\t    10\r\n"
                                 "            Log Counter:\t     3\r\n"
                                 "\r\n"
                                 "     Startup Time [min]:\t     0\r\n"
                                 "    Log Intervall [min]:\t     0\r\n"
                                 "    Temp Slope [\xB0"
                                 "C/lsb]:\t  0.50\r\n"
                                 "       Temp Offset [\xB0"
                                 "C]:\t 45.00\r\n"
                                 "\r\n"
                                 "Temp [\xB0"
                                 "C]\r\n"
                                 " 5.00\r\n"
                                 " 5.00\r\n"
                                 " 6.00\r\n"
                                 "\r\n";
    EXPECT_EQ(BuildMonitorReport(tag, FixedTime()), expected);
    EXPECT_STREQ(tag.m_epcText, "3008 33B2 DDD9 0140 0000 0A51");
    EXPECT_STREQ(tag.m_tidText, "E23A 7112");
    EXPECT_EQ(tag.m_epcLengthCode, 6);
}

TEST(MonitorReport, StatusLines) {
    struct Case {
        uint32_t status, commandStatusWord;
        std::string lines;
    };
    const Case cases[] = {
        {0x8000, 0x0000,
         "             Log Status:\tLogging Started\r\n"
         "             CMD Status:\t0x00\n"
         "        Activity Status:\tLogging not Active\r\n"
         "          Memory Status:\tMemory OK\r\n"
         "           Alarm Status:\tAlarm not set\r\n"
         "         Battery Status:\tBatt Error on VBAT\r\n"
         "               Log Mode:\tContinuous\r\n"},
        {0x6E00, 0xF000,
         "             Log Status:\tLogging Stopped\r\n"
         "             CMD Status:\t0x0F\n"
         "        Activity Status:\tLogging is Active\r\n"
         "          Memory Status:\tMemory Overflow\r\n"
         "           Alarm Status:\tAlarm Overflow\r\n"
         "         Battery Status:\tBatt Error\r\n"
         "               Log Mode:\tOutband\r\n"},
    };
    for (const Case& c : cases) {
        CTagImage tag;
        tag.m_tidWords[2] = c.status;
        tag.m_tidWords[15] = c.commandStatusWord;
        tag.DecodeTid();
        EXPECT_NE(BuildMonitorReport(tag, FixedTime()).find(c.lines), std::string::npos)
            << std::hex << c.status;
    }
}

TEST(MonitorReport, BatteryText) {
    struct Case {
        uint32_t status, commandStatusWord;
        const char* text;
    };
    const Case cases[] = {
        {0x8800, 0x1000, "\tBatt Error\r\n"},         {0x8000, 0x1000, "\tBatt OK\r\n"},
        {0x8000, 0x0000, "\tBatt Error on VBAT\r\n"}, {0x8800, 0x0000, "\tBatt Error on VBAT\r\n"},
        {0x0800, 0x0000, "\tBatt Error\r\n"},         {0x0000, 0x0000, "\tBatt OK\r\n"},
    };
    for (const Case& c : cases) {
        CTagImage tag;
        tag.m_tidWords[2] = c.status;
        tag.m_tidWords[15] = c.commandStatusWord;
        tag.DecodeTid();
        const std::string line = std::string("         Battery Status:") + c.text;
        EXPECT_NE(BuildMonitorReport(tag, FixedTime()).find(line), std::string::npos)
            << std::hex << c.status << " " << c.commandStatusWord;
    }
}

TEST(MonitorReport, MakerNamedOnlyForItsMid) {
    struct Case {
        uint32_t word0, word1;
        const char* line;
    };
    const Case cases[] = {
        {0xE23A, 0x7112, "                  TAG MID:\t0x3A7\tOrvane GmbH\n"},
        {0xE2AB, 0xC123, "                  TAG MID:\t0xABC\t\n"},
        {0x0000, 0x0000, "                  TAG MID:\t0x000\t\n"},
    };
    for (const Case& c : cases) {
        CTagImage tag;
        tag.m_tidWords[0] = c.word0;
        tag.m_tidWords[1] = c.word1;
        tag.DecodeTid();
        EXPECT_NE(BuildMonitorReport(tag, FixedTime()).find(c.line), std::string::npos) << c.line;
    }
}

TEST(MonitorReport, EpcTextFollowsTheLengthCode) {
    struct Case {
        uint32_t pcWord;
        const char* text;
    };
    const Case cases[] = {
        {0x3000, "1111 2222 3333 4444 5555 6666"},
        {0x2000, "1111 2222 3333 4444"},
        {0x0800, "1111"},
        {0x2800, "1111 2222 3333 4444 5555"},
        {0x0000, "1111 2222 3333 4444 5555 6666"},
        {0x4000, "1111 2222 3333 4444 5555 6666"},
        {0x3800, "1111 2222 3333 4444 5555 6666"},
    };
    for (const Case& c : cases) {
        CTagImage tag;
        tag.m_epcWords[1] = c.pcWord;
        for (int i = 0; i < 6; ++i) {
            tag.m_epcWords[2 + i] = 0x1111u * static_cast<uint32_t>(i + 1);
        }
        EXPECT_EQ(BuildEpcText(tag), c.text) << std::hex << c.pcWord;
    }
}

TEST(MonitorReport, LogSamples) {
    struct Case {
        const char* name;
        uint32_t status;
        std::vector<uint32_t> logWords; // from RESERVED word 9 on
        std::vector<double> expected;
        std::vector<uint8_t> raw; // the sample byte of each listed temperature
    };
    // Calibration 0x2D32: slope 0.50, offset 45; raw 100 is 5.00 degC, raw 0 is an empty slot.
    const Case cases[] = {
        {"continuous skips an empty high byte", 0x8001, {0x0064}, {5.0}, {0x64}},
        {"continuous lists low then high",
         0x8002,
         {0x6664, 0x6A68},
         {5.0, 6.0, 7.0, 8.0},
         {0x64, 0x66, 0x68, 0x6A}},
        {"continuous skips an empty low byte", 0x8001, {0x6400}, {5.0}, {0x64}},
        {"outband ignores the high byte", 0x8201, {0x3264}, {5.0}, {0x64}},
        {"counter 0 lists nothing", 0x8000, {0x6464}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTagImage tag;
        tag.m_tidWords[CTagImage::TID_WORD_LOG_SIZE] = 0x000A;
        tag.m_tidWords[2] = c.status;
        tag.m_tidWords[3] = 0x2D32;
        tag.DecodeTid();
        for (size_t k = 0; k < c.logWords.size(); ++k) {
            tag.m_reservedWords[9 + k] = c.logWords[k];
        }
        const LogListing listing = ListLogSamples(tag);
        EXPECT_EQ(listing.temperatures, c.expected);
        EXPECT_EQ(listing.raw, c.raw);
        EXPECT_FALSE(listing.cut);
    }
}

// Only the log words a results run reads are listed; a larger log counter is noted in one line.
TEST(MonitorReport, LogListingStopsAtTheLastWordRead) {
    struct Case {
        const char* name;
        uint32_t logSizeWord, status;
        size_t listed;
        const char* tail;
    };
    const Case cases[] = {
        {"log size 10: words 9 .. 19", 0x000A, 0x8214, 11,
         "19.00\r\n(log counter 20, 11 log words read: listing stops at RESERVED word 013)\r\n\r\n"},
        {"whole image: words 9 .. 486", 0x01DD, 0x83FF, 478,
         "230.00\r\n(log counter 511, 478 log words read: listing stops at RESERVED word 1E6)\r\n\r\n"},
        {"counter within the words read", 0x000A, 0x820B, 11, "19.00\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTagImage tag;
        tag.m_tidWords[CTagImage::TID_WORD_LOG_SIZE] = c.logSizeWord;
        tag.m_tidWords[2] = c.status; // Outband
        tag.m_tidWords[3] = 0x0064;   // slope 1.00, offset 0
        tag.DecodeTid();
        for (int word = 9; word < CTagImage::RESERVED_WORD_COUNT; ++word) {
            tag.m_reservedWords[word] = static_cast<uint32_t>(word & 0xFF);
        }
        const LogListing listing = ListLogSamples(tag);
        ASSERT_EQ(listing.temperatures.size(), c.listed);
        EXPECT_EQ(listing.cut, static_cast<int>(c.listed) < tag.m_logCounter);

        const std::string report = BuildMonitorReport(tag, FixedTime());
        const std::string tail = c.tail;
        ASSERT_GE(report.size(), tail.size());
        EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    }
}

TEST(MemoryDump, SectionsAndWordLines) {
    struct Case {
        uint32_t logSizeWord;
        size_t userLines, reservedLines;
        const char* lastUserLine;
        const char* lastReservedLine;
    };
    const Case cases[] = {
        {0x000A, 467, 20, "1D2 - 55D2", "013 - 0013"},
        {0x01DD, 0, 487, nullptr, "1E6 - 00E6"},
        {0x0FFF, 0, 487, nullptr, "1E6 - 00E6"},
        {0x0000, 477, 10, "1DC - 55DC", "009 - 0009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.logSizeWord);
        CTagImage tag;
        tag.m_tidWords[10] = c.logSizeWord;
        tag.DecodeTid();
        for (int i = 0; i < CTagImage::USER_WORD_COUNT; ++i) {
            tag.m_userWords[i] = 0x5500u + static_cast<uint32_t>(i & 0xFF);
        }
        for (int i = 8; i < CTagImage::RESERVED_WORD_COUNT; ++i) {
            tag.m_reservedWords[i] = static_cast<uint32_t>(i & 0xFF);
        }
        const std::vector<std::string> lines = SplitCrLf(BuildMemoryDump(tag));
        const size_t userHeading = 8 + 2 + 16 + 2;
        const size_t reservedHeading = userHeading + 1 + c.userLines + 1;
        ASSERT_EQ(lines.size(), reservedHeading + 1 + c.reservedLines + 1);
        EXPECT_EQ(lines[0], "EPC Bank:");
        EXPECT_EQ(lines[10], "TID Bank:");
        EXPECT_EQ(lines[userHeading], "USER Bank:");
        EXPECT_EQ(lines[reservedHeading], "RESERVED Bank:");
        EXPECT_EQ(lines[reservedHeading + 1], "000 - 0000");
        EXPECT_EQ(lines[reservedHeading + 8], "007 - 0000");
        EXPECT_EQ(lines[reservedHeading + 9], "008 - 0008");
        EXPECT_EQ(lines[reservedHeading + c.reservedLines], c.lastReservedLine);
        if (c.lastUserLine != nullptr) {
            EXPECT_EQ(lines[userHeading + 1], "000 - 5500");
            EXPECT_EQ(lines[userHeading + c.userLines], c.lastUserLine);
        }
        for (size_t gap : {size_t{9}, size_t{27}, reservedHeading - 1, lines.size() - 1}) {
            EXPECT_EQ(lines[gap], "") << gap;
        }
    }
}

TEST(MemoryDump, EpcAndTidSectionsByteForByte) {
    CTagImage tag = MeasuredTag();
    tag.m_tidWords[4] = 0x1ABCD; // only the low 16 bits are the word
    const std::string dump = BuildMemoryDump(tag);
    const std::string expected = "EPC Bank:\r\n"
                                 "000 - 1234\r\n001 - 3000\r\n002 - 3008\r\n003 - 33B2\r\n"
                                 "004 - DDD9\r\n005 - 0140\r\n006 - 0000\r\n007 - 0A51\r\n"
                                 "\r\n"
                                 "TID Bank:\r\n"
                                 "000 - E23A\r\n001 - 7112\r\n002 - 8003\r\n003 - 2D32\r\n"
                                 "004 - ABCD\r\n005 - 0000\r\n006 - 0000\r\n007 - 0000\r\n"
                                 "008 - 0000\r\n009 - 0000\r\n00A - 000A\r\n00B - 0000\r\n"
                                 "00C - 0000\r\n00D - 0000\r\n00E - 0000\r\n00F - 1000\r\n"
                                 "\r\n"
                                 "USER Bank:\r\n000 - 0000\r\n";
    EXPECT_EQ(dump.substr(0, expected.size()), expected);
}

} // namespace

// A dump reads back into the same image and so into the same report, at every log size the dump's length
// follows from.
TEST(MemoryDumpParse, RoundTrip) {
    for (const uint32_t logSizeWord : {0x000Au, 0x0000u, 0x01DDu, 0x1FFFu}) {
        CTagImage tag = MeasuredTag();
        tag.m_tidWords[CTagImage::TID_WORD_LOG_SIZE] = logSizeWord;
        tag.DecodeTid();
        for (int i = 0; i < CTagImage::USER_WORD_COUNT; ++i) {
            tag.m_userWords[i] = static_cast<uint32_t>(0x5500 + i);
        }
        for (int i = 9; i < CTagImage::RESERVED_WORD_COUNT; ++i) {
            tag.m_reservedWords[i] = static_cast<uint32_t>(0x8000 + i);
        }
        const std::string dump = BuildMemoryDump(tag);
        CTagImage read;
        ASSERT_EQ(ParseMemoryDump(dump, read), "") << logSizeWord;
        EXPECT_EQ(BuildMemoryDump(read), dump);
        CTagImage shown = tag;
        EXPECT_EQ(BuildMonitorReport(read, FixedTime()), BuildMonitorReport(shown, FixedTime()));
        // LF line ends, as an editor may leave them, read the same.
        std::string lf;
        for (const char c : dump) {
            if (c != '\r') {
                lf += c;
            }
        }
        CTagImage fromLf;
        EXPECT_EQ(ParseMemoryDump(lf, fromLf), "");
        EXPECT_EQ(BuildMemoryDump(fromLf), dump);
    }
}

// Anything but a whole dump is refused with its line and leaves the image as it was.
TEST(MemoryDumpParse, DamagedDumpsAreRefused) {
    CTagImage tag = MeasuredTag();
    const std::string dump = BuildMemoryDump(tag);
    auto replaced = [&dump](const std::string& from, const std::string& to) {
        std::string text = dump;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "it ends before the EPC Bank"},
        {"shopping list\n", "line 1 should be \"EPC Bank:\""},
        {dump.substr(0, dump.find("TID Bank:")), "it ends before the TID Bank"},
        {dump.substr(0, dump.find("\r\n", dump.find("USER Bank:") + 40) + 2),
         "it ends inside the USER Bank (3 of 467 words)"},
        {dump.substr(0, dump.size() - 2), "it ends after the RESERVED Bank without the empty line"},
        {dump.substr(0, dump.size() - 1), "should be the empty line after the RESERVED Bank's 20 words"},
        {replaced("\r\n002 - ", "\r\n003 - "), "line 4 should hold word 002 of the EPC Bank"},
        {replaced("\r\n002 - ", "\r\n002 + "), "line 4 is not a word line of the EPC Bank"},
        {replaced("\r\n002 - 3008", "\r\n002 - 30G8"), "line 4 is not a word line of the EPC Bank"},
        {replaced("\r\n002 - 3008", "\r\n002 - 30080"), "line 4 is not a word line of the EPC Bank"},
        {replaced("TID Bank:", "TID bank:"), "line 11 should be \"TID Bank:\""},
        // The TID bank's log size says how many words follow: one word more or less is no dump of it.
        {replaced("\r\n00A - 000A", "\r\n00A - 000B"),
         "should be the empty line after the USER Bank's 466 words"},
        {replaced("\r\n00A - 000A", "\r\n00A - 0009"), "line 497 is not a word line of the USER Bank"},
        {dump + "EPC Bank:\r\n", "follows the end of the RESERVED Bank"},
        {std::string("EPC Bank:\r\n\0", 12), "it is not a text file"},
        {std::string(kMaxMemoryDumpBytes + 1, '\n'), "it is larger than a memory dump can be"},
    };
    for (const auto& [content, reason] : cases) {
        CTagImage target = MeasuredTag();
        target.m_userWords[5] = 0xBEEF;
        const std::string error = ParseMemoryDump(content, target);
        EXPECT_NE(error.find(reason), std::string::npos) << reason << " / " << error;
        EXPECT_EQ(target.m_userWords[5], 0xBEEFu) << reason;
        EXPECT_EQ(BuildMemoryDump(target).substr(0, 100), dump.substr(0, 100)) << reason;
    }
}
