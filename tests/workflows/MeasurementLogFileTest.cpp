// The measurement log on disk: header once, one whole row per successful step, and a file that cannot be
// written said once per spell of failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "FileSizeLimit.h"
#include "MeasurementLog.h"
#include "MeasurementLogFile.h"

namespace {

using workflows::CMeasurementLogFile;
using workflows::MeasurementFailure;
using workflows::MeasurementRecord;

class MeasurementLogFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tagmeter-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static MeasurementRecord Measured(double celsius) {
        MeasurementRecord record;
        record.time = 1797186095;
        record.celsius = celsius;
        record.raw = 0x8A8A;
        record.tidText = "E23A 7112";
        return record;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string Line(const MeasurementRecord& record) { return MeasurementLogRow(record) + "\n"; }

    std::filesystem::path folder;
};

TEST_F(MeasurementLogFileTest, HeaderOnceThenOneRowPerSuccessfulStep) {
    const std::filesystem::path path = folder / kMeasurementLogFileName;
    CMeasurementLogFile log(path.string());
    EXPECT_TRUE(log.Append(Measured(21.0)).written);
    MeasurementRecord failed = Measured(99.0);
    failed.failure = MeasurementFailure::ReservedRead;
    const CMeasurementLogFile::Outcome skipped = log.Append(failed);
    EXPECT_FALSE(skipped.written);
    EXPECT_EQ(skipped.notice, "");
    const CMeasurementLogFile::Outcome second = log.Append(Measured(22.5));
    EXPECT_TRUE(second.written);
    EXPECT_EQ(second.notice, "");
    const std::string header = std::string(kMeasurementLogHeader) + "\n";
    EXPECT_EQ(Read(path), header + Line(Measured(21.0)) + Line(Measured(22.5)));

    // A later run appends to the same file; one deleted meanwhile starts again with its header.
    CMeasurementLogFile(path.string()).Append(Measured(23.0));
    EXPECT_EQ(Read(path), header + Line(Measured(21.0)) + Line(Measured(22.5)) + Line(Measured(23.0)));
    std::filesystem::remove(path);
    log.Append(Measured(24.0));
    EXPECT_EQ(Read(path), header + Line(Measured(24.0)));
}

// A file that an earlier version began, without the error column, keeps its header and gets rows of its own
// columns, with a reference given or not; a file with a header of its own choosing gets the rows whole.
TEST_F(MeasurementLogFileTest, RowsKeepToTheColumnsOfTheFilesOwnHeader) {
    const std::filesystem::path path = folder / kMeasurementLogFileName;
    const std::string earlier = "time,celsius,raw,epc,tid,reader\n";
    const std::string earlierRow = "2026-01-05T10:00:00+00:00,21.00,8A8A,,E23A 7112,\n";
    std::ofstream(path, std::ios::binary) << earlier << earlierRow;
    MeasurementRecord referenced = Measured(22.5);
    referenced.reference = 21.0;
    CMeasurementLogFile log(path.string());
    log.Append(referenced);
    log.Append(Measured(23.0));
    const std::string row = MeasurementLogRow(referenced);
    const std::string plain = MeasurementLogRow(Measured(23.0));
    EXPECT_EQ(Read(path), earlier + earlierRow + row.substr(0, row.rfind(',')) + "\n" +
                              plain.substr(0, plain.rfind(',')) + "\n");

    const std::string own = "when,what\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << own;
    log.Append(referenced);
    EXPECT_EQ(Read(path), own + Line(referenced));
}

// A row cut short by a crash is ended, so that the next row does not run on in the same line.
TEST_F(MeasurementLogFileTest, RowCutShortIsNotContinued) {
    const std::filesystem::path path = folder / kMeasurementLogFileName;
    const std::string header = std::string(kMeasurementLogHeader) + "\n";
    std::ofstream(path, std::ios::binary) << header << "2026-12-13T19:21:35+01:00,23.5";
    CMeasurementLogFile(path.string()).Append(Measured(21.0));
    EXPECT_EQ(Read(path), header + "2026-12-13T19:21:35+01:00,23.5\n" + Line(Measured(21.0)));
}

// A full disk in the middle of a row: nothing of the row stays, not even the line end that would have ended a
// row cut short nor the header of a new file, and the next row, once there is room, follows whole.
TEST_F(MeasurementLogFileTest, RowThatDoesNotFitLeavesNothing) {
    const std::string header = std::string(kMeasurementLogHeader) + "\n";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"whole rows", header + Line(Measured(21.0))},
        {"a row cut short", header + "2026-12-13T19:21:35+01:00,23.5"},
        {"no file", std::nullopt},
    };
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = folder / kMeasurementLogFileName;
        std::filesystem::remove(path);
        if (before) {
            std::ofstream(path, std::ios::binary) << *before;
        }
        CMeasurementLogFile log(path.string());
        {
            // Room for the header and part of a row.
            const FileSizeLimit limit(before.value_or("").size() + header.size() + 10);
            const CMeasurementLogFile::Outcome full = log.Append(Measured(22.5));
            EXPECT_FALSE(full.written);
            EXPECT_EQ(full.notice, path.string() + " could not be written: File too large");
        }
        EXPECT_EQ(Read(path), before.value_or(""));
        EXPECT_EQ(log.Append(Measured(23.0)).notice, path.string() + " is written again");
        std::string expected = before.value_or(header);
        if (expected.back() != '\n') {
            expected += "\n";
        }
        EXPECT_EQ(Read(path), expected + Line(Measured(23.0)));
    }
}

TEST_F(MeasurementLogFileTest, FailureIsSaidOncePerSpellAndAgainWhenItWorks) {
    const std::filesystem::path missing = folder / "gone";
    CMeasurementLogFile log((missing / kMeasurementLogFileName).string());
    const std::string path = log.Path();
    const std::pair<const char*, std::string> steps[] = {
        {"no folder", path + " could not be written: No such file or directory"},
        {"still none: nothing new to say", ""},
        {"folder made", path + " is written again"},
        {"written", ""},
        {"a folder in its place", path + " could not be written: Is a directory"},
        {"and again", ""},
    };
    for (const auto& [step, notice] : steps) {
        SCOPED_TRACE(step);
        if (std::string(step) == "folder made") {
            std::filesystem::create_directory(missing);
        }
        if (std::string(step) == "a folder in its place") {
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
        }
        const CMeasurementLogFile::Outcome outcome = log.Append(Measured(20.0));
        EXPECT_EQ(outcome.notice, notice);
        EXPECT_EQ(outcome.written, std::string(step) == "folder made" || std::string(step) == "written");
    }
}

} // namespace
