// tagmeter-cli.exe under Wine against each serial reader the connect dialog offers: the whole session
// (inventory, configure, measure into a --csv file, results with the dump and the report) against tagsim on a
// pseudo-terminal that Wine knows as COM1, and the same session with the Linux tagmeter-cli against a fresh
// simulator with the same tag. Both must print the same and write the same files, apart from the masks below.
//
// Settings come from the environment (set by the Windows build's test registration):
//   TAGMETER_WINE         the wine64 loader; when empty, the Windows side runs natively (to try the driver
//                         with a Linux program in place of the .exe)
//   TAGMETER_WINE_CLI     tagmeter-cli.exe, with Tarnet.dll beside it
//   TAGMETER_WINE_PREFIX  a folder for the Wine prefix of this run (made afresh)
#include "ChildProcess.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tooltest;
using winetest::Setting;

const std::string kTagsim = TAGSIM_PATH;
const std::string kLinuxCli = TAGMETER_CLI_PATH;

struct Family {
    const char* reader;
    std::vector<std::string> simOptions;
    // Whether the session repeats inventory and measure in JSON: each costs a SCEMTEC reader the 20 s of
    // switching its field on, and the others show the JSON of both.
    bool repeats;
};

// The tag in both simulators; Tervik at the real line rate, the others as fast as the pty goes.
const std::vector<std::string> kTag = {"--temperature", "21.5"};
const Family kFamilies[] = {
    {"tervik", {"--pace"}, true},
    {"harting", {}, true},
    {"scemtec", {}, false},
};

struct Step {
    const char* name;
    std::vector<std::string> args;
    bool repeat = false;
};

// The session, in the order a user runs it.
const Step kSession[] = {
    {"inventory", {"--console", "inventory"}},
    {"inventory --json", {"--json", "inventory"}, true},
    {"configure", {"configure"}},
    {"measure", {"measure", "--count", "2", "--interval", "1", "--load-time", "1", "--csv", "series.csv"}},
    {"measure --json", {"--json", "measure", "--load-time", "1", "--csv", "series.csv"}, true},
    {"results", {"results", "--report", "report.txt"}},
    {"results --json", {"--json", "results", "--dump", "dump-json.txt"}},
};
const char* const kFiles[] = {"Measurements.csv", "series.csv", "MemoryDump.txt", "report.txt",
                              "dump-json.txt"};

// Masks for what legitimately differs between the two sessions; everything else must be equal byte for byte.
//   times:   local ISO 8601 times of rows and statistics, and the report's "Date:" line (the moment of the
//            read): the sessions run at other moments;
//   device:  the device the console names for COM01 (a pty on Linux, \\.\COM1 on Windows).
// Line ends are not masked: the program writes LF on both systems, CR LF only where the files have them.
std::string MaskTimes(const std::string& text) {
    static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    static const std::regex reportDate("(Date:\t)\\d\\d\\. [A-Z][a-z]{2} \\d{4}, \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(std::regex_replace(text, iso, "<time>"), reportDate, "$1<date>");
}

std::string MaskStream(const std::string& text) {
    static const std::regex device("(COM\\d+ is )\\S+");
    return std::regex_replace(MaskTimes(text), device, "$1<device>");
}

struct Session {
    std::vector<Finished> steps;
    std::vector<std::string> files; // in the order of kFiles; "<missing>" when not written
};

// Runs `command` followed by each step's arguments in `folder` (the measurement log goes to the current
// folder).
Session RunSession(const std::vector<std::string>& command, const EnvChanges& env, const std::string& folder,
                   bool repeats) {
    Session session;
    for (const Step& step : kSession) {
        if (step.repeat && !repeats) {
            session.steps.push_back({0, "", ""});
            continue;
        }
        std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder};
        argv.insert(argv.end(), command.begin(), command.end());
        argv.insert(argv.end(), step.args.begin(), step.args.end());
        session.steps.push_back(RunToEnd(argv, env, 120s));
    }
    for (const char* file : kFiles) {
        const fs::path path = fs::path(folder) / file;
        session.files.push_back(fs::exists(path) ? ReadFile(path.string()) : "<missing>");
    }
    return session;
}

class WinePrefixRun : public ::testing::Environment {
public:
    static WinePrefixRun* instance;

    void SetUp() override {
        exe = Setting("TAGMETER_WINE_CLI");
        ASSERT_FALSE(exe.empty()) << "TAGMETER_WINE_CLI must be set";
        ASSERT_TRUE(fs::exists(exe)) << exe;
        if (Setting("TAGMETER_WINE").empty()) {
            return;
        }
        ASSERT_FALSE(Setting("TAGMETER_WINE_PREFIX").empty()) << "TAGMETER_WINE_PREFIX must be set";
        ::unsetenv("DISPLAY");
        prefix = winetest::WinePrefix(Setting("TAGMETER_WINE"), Setting("TAGMETER_WINE_PREFIX"));
        const std::string made = prefix.Make();
        ASSERT_EQ(made, "");
    }
    void TearDown() override {
        if (!prefix.Wine().empty()) {
            prefix.StopServer();
        }
    }
    bool UnderWine() const { return !prefix.Wine().empty(); }

    std::string exe;
    winetest::WinePrefix prefix{"", ""};
};

WinePrefixRun* WinePrefixRun::instance = nullptr;

class CliUnderWine : public ::testing::TestWithParam<Family> {
protected:
    std::unique_ptr<ChildProcess> StartSimulator(std::string& device) {
        std::vector<std::string> argv{kTagsim, "--reader", GetParam().reader};
        argv.insert(argv.end(), kTag.begin(), kTag.end());
        argv.insert(argv.end(), GetParam().simOptions.begin(), GetParam().simOptions.end());
        auto sim = std::make_unique<ChildProcess>(argv);
        device = sim->FirstLine(5s).value_or("");
        return sim;
    }

    TempFolder folder;
    WinePrefixRun& run = *WinePrefixRun::instance;
};

TEST_P(CliUnderWine, SessionMatchesTheLinuxProgram) {
    const std::string reader = GetParam().reader;
    std::string windowsDevice, linuxDevice;
    const auto windowsSim = StartSimulator(windowsDevice);
    const auto linuxSim = StartSimulator(linuxDevice);
    ASSERT_FALSE(windowsDevice.empty()) << windowsSim->ErrorOutput();
    ASSERT_FALSE(linuxDevice.empty()) << linuxSim->ErrorOutput();

    std::vector<std::string> windowsCommand{run.exe, "--reader", reader, "--port", "1"};
    EnvChanges windowsEnv;
    if (run.UnderWine()) {
        ASSERT_EQ(run.prefix.MapPort(1, windowsDevice), "");
        windowsCommand.insert(windowsCommand.begin(), run.prefix.Wine());
    } else {
        windowsEnv["TAGMETER_COM_PORTS"] = windowsDevice;
    }
    const std::string windowsFolder = folder.Path() + "/windows";
    const std::string linuxFolder = folder.Path() + "/linux";
    fs::create_directories(windowsFolder);
    fs::create_directories(linuxFolder);

    // Both at once: the two simulators are independent, and the SCEMTEC field takes its 20 s on each side.
    auto linuxSession = std::async(std::launch::async, [&] {
        return RunSession({kLinuxCli, "--reader", reader, "--port", "1"},
                          {{"TAGMETER_COM_PORTS", linuxDevice}}, linuxFolder, GetParam().repeats);
    });
    const Session windows = RunSession(windowsCommand, windowsEnv, windowsFolder, GetParam().repeats);
    const Session linux = linuxSession.get();

    for (size_t i = 0; i < std::size(kSession); ++i) {
        SCOPED_TRACE(kSession[i].name);
        const Finished& w = windows.steps[i];
        const Finished& l = linux.steps[i];
        ASSERT_EQ(l.status, 0) << l.errorOutput; // the reference itself must have worked
        EXPECT_EQ(w.status, l.status) << w.errorOutput;
        EXPECT_EQ(MaskStream(w.output), MaskStream(l.output));
        EXPECT_EQ(MaskStream(w.errorOutput), MaskStream(l.errorOutput));
    }
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        SCOPED_TRACE(kFiles[i]);
        ASSERT_NE(linux.files[i], "<missing>");
        EXPECT_EQ(MaskTimes(windows.files[i]), MaskTimes(linux.files[i]));
    }
    // The masks hid no whole line: the series' rows are there with their times.
    const long rows = GetParam().repeats ? 3 : 2;
    EXPECT_EQ(std::count(windows.files[1].begin(), windows.files[1].end(), '\n'), 1 + rows)
        << windows.files[1];
}

INSTANTIATE_TEST_SUITE_P(SerialReaders, CliUnderWine, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.reader);
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    WinePrefixRun::instance = new WinePrefixRun;
    ::testing::AddGlobalTestEnvironment(WinePrefixRun::instance);
    return RUN_ALL_TESTS();
}
