// Files that users keep: rows appended after a header and never onto a row cut short, and whole files
// replaced so that one that cannot be written leaves the earlier one as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/stat.h>

#include "FileBytes.h"
#include "FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

class FileBytesTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tagmeter-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // The names in the folder: a temporary file left behind shows here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

constexpr char kHeader[] = "time,celsius,raw";
constexpr char kRow[] = "2026-12-13T18:42:49+00:00,24.00,8A8A";

TEST_F(FileBytesTest, AppendEndsAnUnfinishedLineAndStartsANewFileWithItsHeader) {
    const std::string row = std::string(kRow) + "\n";
    struct Case {
        const char* name;
        std::optional<std::string> before; // nullopt: no file
        const char* line;
        std::string after;
    };
    const Case cases[] = {
        {"no file", std::nullopt, kRow, std::string(kHeader) + "\n" + row},
        {"empty file", "", kRow, std::string(kHeader) + "\n" + row},
        {"whole rows", "h\n" + row, kRow, "h\n" + row + row},
        {"a row cut short", "h\n2026-12-13T18", kRow, "h\n2026-12-13T18\n" + row},
        {"no line: the header alone", std::nullopt, "", std::string(kHeader) + "\n"},
        {"no line: the cut row ended", "h\n2026", "", "h\n2026\n"},
        {"no line: whole rows stay", "h\n" + row, "", "h\n" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "series.csv";
        fs::remove(path);
        if (c.before) {
            Write(path, *c.before);
        }
        EXPECT_EQ(AppendFileLine(path.string(), kHeader, c.line), "");
        EXPECT_EQ(Read(path), c.after);
    }
}

TEST_F(FileBytesTest, ReplaceKeepsTheEarlierFileWholeWhenTheNewOneCannotBeWritten) {
    const fs::path path = folder / "MemoryDump.txt";
    Write(path, "EPC Bank:\r\n000 - 0000\r\n");
    {
        const FileSizeLimit limit(16);
        EXPECT_EQ(WriteFileBytes(path.string(), std::string(64, 'x')), "File too large");
    }
    EXPECT_EQ(Read(path), "EPC Bank:\r\n000 - 0000\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"MemoryDump.txt"}) << "the temporary file is removed";

    EXPECT_EQ(WriteFileBytes((folder / "no folder" / "x.txt").string(), "x"), "No such file or directory");
    EXPECT_EQ(Names(), std::vector<std::string>{"MemoryDump.txt"});
}

// What the file was stays: its permissions, and a symbolic link that names it. A new file may be read and
// written by everybody the umask allows.
TEST_F(FileBytesTest, ReplaceKeepsPermissionsAndLinks) {
    const fs::path kept = folder / "report.txt";
    Write(kept, "old");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = folder / "latest.txt";
    fs::create_symlink(kept.filename(), link);

    EXPECT_EQ(WriteFileBytes(link.string(), "new\r\n"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(kept), "new\r\n");
    EXPECT_EQ(fs::status(kept).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const mode_t mask = umask(022);
    EXPECT_EQ(WriteFileBytes((folder / "new.txt").string(), "n"), "");
    umask(mask);
    EXPECT_EQ(fs::status(folder / "new.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                                fs::perms::group_read |
                                                                fs::perms::others_read);
    EXPECT_EQ(Names(), (std::vector<std::string>{"latest.txt", "new.txt", "report.txt"}));
}

} // namespace
