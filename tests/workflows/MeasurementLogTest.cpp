// The CSV texts users keep: measurement log rows and the export of a tag's log.
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "MeasurementLog.h"

namespace {

using workflows::MeasurementRecord;

// Local times in a zone with daylight saving, so that both offsets show.
class MeasurementLogText : public testing::Test {
protected:
    void SetUp() override { UseZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
    void TearDown() override { UseZone(nullptr); }
    static void UseZone(const char* zone) {
        if (zone != nullptr) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

constexpr std::time_t kWinter = 1797186095; // 2026-12-13 18:21:35 UTC
constexpr std::time_t kSummer = 1782893109; // 2026-07-01 08:05:09 UTC

MeasurementRecord Measured(std::time_t time, std::optional<double> celsius, uint16_t raw) {
    MeasurementRecord record;
    record.time = time;
    record.celsius = celsius;
    record.raw = raw;
    record.epcText = "30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51";
    record.epc = "300833B2DDD9014000000A51";
    record.tidText = "E23A 7112";
    record.readerName = "Tervik QRD500";
    return record;
}

TEST_F(MeasurementLogText, RowsCarryIsoTimeTwoDecimalsAndTheTagsTexts) {
    // The EPC in the machine-readable form, never as the reader showed it.
    // Without a reference the error column at the end stays empty.
    const std::string tag = "300833B2DDD9014000000A51,E23A 7112,Tervik QRD500,";
    MeasurementRecord referenced = Measured(kWinter, 23.5, 0x8A8A);
    referenced.reference = 21.5;
    MeasurementRecord referencedNoSample = Measured(kWinter, std::nullopt, 0);
    referencedNoSample.reference = 21.5;
    const std::pair<MeasurementRecord, std::string> cases[] = {
        {Measured(kWinter, 23.5, 0x8A8A), "2026-12-13T19:21:35+01:00,23.50,8A8A," + tag},
        {Measured(kSummer, -4.254, 0x0A0B), "2026-07-01T10:05:09+02:00,-4.25,0A0B," + tag},
        {Measured(kWinter, 100.0 / 3, 0x0001), "2026-12-13T19:21:35+01:00,33.33,0001," + tag},
        // No sample logged: the temperature and the raw word stay empty, the row is still kept.
        {Measured(kWinter, std::nullopt, 0), "2026-12-13T19:21:35+01:00,,," + tag},
        // The error against the reference (tag - reference) is the last column.
        {referenced, "2026-12-13T19:21:35+01:00,23.50,8A8A," + tag + "2.00"},
        {referencedNoSample, "2026-12-13T19:21:35+01:00,,," + tag},
    };
    for (const auto& [record, row] : cases) {
        EXPECT_EQ(MeasurementLogRow(record), row);
    }
    UseZone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(MeasurementLogRow(Measured(kWinter, 0.0, 0x5A5A)).substr(0, 32),
              "2026-12-13T13:21:35-05:00,0.00,5");
}

// The offset is the difference of the local and the UTC date and time, also where the two fall on different
// days, months or years, and in zones a half hour off.
TEST_F(MeasurementLogText, OffsetsAcrossDateLinesAndOfHalfHourZones) {
    const struct {
        const char* zone;
        std::time_t time;
        const char* iso;
    } cases[] = {
        {"IST-5:30", 1798759800, "2027-01-01T05:00:00+05:30"}, // local new year, UTC still in the old one
        {"NST3:30", 1798761600, "2026-12-31T20:30:00-03:30"},  // the other way round
        {"UTC0", 1798761600, "2027-01-01T00:00:00+00:00"},
        {"<+1030>-10:30", 1835474400, "2028-03-01T08:30:00+10:30"}, // past a leap day
        {"<-11>11", 1835474400, "2028-02-29T11:00:00-11:00"},
    };
    for (const auto& c : cases) {
        UseZone(c.zone);
        EXPECT_EQ(IsoLocalTime(c.time), c.iso) << c.zone;
    }
}

TEST_F(MeasurementLogText, FieldsWithSeparatorsAreQuoted) {
    const std::pair<const char*, const char*> cases[] = {
        {"FEIG LRU1000/2000/3000", "FEIG LRU1000/2000/3000"},
        {"Reader, second port", "\"Reader, second port\""},
        {"the \"big\" one", "\"the \"\"big\"\" one\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field);
    }
    MeasurementRecord record = Measured(kWinter, 21.0, 0x7070);
    record.readerName = "Reader, second port";
    EXPECT_EQ(MeasurementLogRow(record).substr(MeasurementLogRow(record).rfind(",\"")),
              ",\"Reader, second port\",");
}

// A user whose locale writes decimal commas still gets decimal points in the file.
TEST_F(MeasurementLogText, DecimalPointInAnyLocale) {
    const std::filesystem::path locales =
        std::filesystem::temp_directory_path() / ("tagmeter-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(locales);
    const std::string make =
        "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::filesystem::remove_all(locales);
        GTEST_SKIP() << "localedef cannot build a German locale here";
    }
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 23.5);
    EXPECT_STREQ(printed, "23,50") << "the locale is not in force";
    EXPECT_EQ(CelsiusText(23.5), "23.50");
    EXPECT_EQ(MeasurementLogRow(Measured(kWinter, 23.5, 0x8A8A)).substr(26, 6), "23.50,");
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(locales);
}

TEST(MeasurementLogRows, RowsForAFileBegunWithFewerColumnsKeepItsColumns) {
    const std::string header = "time,celsius,raw,epc,error";
    const struct {
        const char* fileHeader;
        const char* row;
        const char* written;
    } cases[] = {
        {"", "t,1.00,8A8A,E2,0.50", "t,1.00,8A8A,E2,0.50"},
        {"time,celsius,raw,epc,error", "t,1.00,8A8A,E2,0.50", "t,1.00,8A8A,E2,0.50"},
        {"time,celsius,raw,epc", "t,1.00,8A8A,E2,0.50", "t,1.00,8A8A,E2"},
        {"time,celsius,raw,epc", "t,1.00,8A8A,\"E,2\",", "t,1.00,8A8A,\"E,2\""},
        {"time,celsius", "t,,,E2,", "t,"},
        {"time,celsius,raw,ep", "t,1.00,8A8A,E2,0.50", "t,1.00,8A8A,E2,0.50"},
        {"when,what", "t,1.00,8A8A,E2,0.50", "t,1.00,8A8A,E2,0.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileHeader);
        EXPECT_EQ(RowForFile(c.row, header, c.fileHeader), c.written);
    }
}

TEST(TagLogCsv, IdentifiesTheTagAndListsEachSample) {
    TagLog log;
    log.epcText = "3008 33B2 DDD9 0140 0000 0A51";
    log.tidText = "E23A 7112";
    log.logInterval = 15;
    log.startupTime = 2;
    log.listing.temperatures = {5.0, 6.5, -45.0};
    log.listing.raw = {0x64, 0x67, 0x00};
    EXPECT_EQ(BuildTagLogCsv(log), "# EPC: 3008 33B2 DDD9 0140 0000 0A51\n"
                                   "# TID: E23A 7112\n"
                                   "# Log interval [min]: 15\n"
                                   "# Startup time [min]: 2\n"
                                   "sample,celsius,raw,time\n"
                                   "1,5.00,64,\n"
                                   "2,6.50,67,\n"
                                   "3,-45.00,00,\n");
    log.listing.cut = true;
    EXPECT_NE(BuildTagLogCsv(log).find("\n# The log counter reaches past the log words read"),
              std::string::npos);

    // From a tag image: the same texts the report shows.
    CTagImage tag;
    tag.m_tidWords[0] = 0xE23A;
    tag.m_tidWords[1] = 0x7112;
    tag.m_tidWords[CTagImage::TID_WORD_LOG_SIZE] = 0x000A;
    tag.m_tidWords[2] = 0x8002; // started, continuous, counter 2
    tag.m_tidWords[3] = 0x2D32; // slope 0.50, offset 45
    tag.m_epcWords[1] = 0x0800; // one EPC word
    tag.m_epcWords[2] = 0xABCD;
    tag.DecodeTid();
    tag.m_reservedWords[9] = 0x6664;
    tag.m_reservedWords[10] = 0x0068;
    EXPECT_EQ(BuildTagLogCsv(CaptureTagLog(tag)), "# EPC: ABCD\n"
                                                  "# TID: E23A 7112\n"
                                                  "# Log interval [min]: 0\n"
                                                  "# Startup time [min]: 0\n"
                                                  "sample,celsius,raw,time\n"
                                                  "1,5.00,64,\n"
                                                  "2,6.00,66,\n"
                                                  "3,7.00,68,\n");
}

// A sample's time follows from a start this run made, for the log of that start only: the first sample the
// startup time after the start command, the others a log interval apart; a log without an interval gives its
// first sample alone a time.
TEST_F(MeasurementLogText, LogSamplesAreTimedFromTheStartThatBeganTheirLog) {
    const std::string epc = "300833B2DDD9014000000A51";
    const struct {
        const char* name;
        unsigned interval;
        unsigned startup;
        std::string startEpc;
        int startCounter;
        std::vector<std::string> times;
    } cases[] = {
        {"no interval", 0, 0, epc, 3, {"2026-12-13T19:21:35+01:00", "", ""}},
        {"an interval and a startup time",
         15,
         2,
         epc,
         3,
         {"2026-12-13T19:23:35+01:00", "2026-12-13T19:38:35+01:00", "2026-12-13T19:53:35+01:00"}},
        {"another tag", 0, 0, "E200300833B2DDD901400A51", 3, {"", "", ""}},
        {"a log begun since", 0, 0, epc, 2, {"", "", ""}},
        {"no inventory before the start", 0, 0, "", 3, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TagLog log;
        log.epcText = "3008 33B2 DDD9 0140 0000 0A51";
        log.logInterval = c.interval;
        log.startupTime = c.startup;
        log.listing.temperatures = {5.0, 6.5, 7.0};
        log.listing.raw = {0x64, 0x67, 0x68};
        TimeLogSamples(log, 3, {c.startEpc, kWinter, c.startCounter});
        const std::string csv = BuildTagLogCsv(log);
        const std::string rows = csv.substr(csv.find("sample,celsius,raw,time\n"));
        EXPECT_EQ(rows, "sample,celsius,raw,time\n1,5.00,64," + c.times[0] + "\n2,6.50,67," + c.times[1] +
                            "\n3,7.00,68," + c.times[2] + "\n");
    }
}

} // namespace
