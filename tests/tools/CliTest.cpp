// tagmeter-cli as a user runs it: against tagsim on a pseudo-terminal, each command in text and JSON, its
// exit statuses, and a measurement series cut off by a signal, a closed output, a full disk or a reader that
// went away.
#include "ChildProcess.h"
#include "PlainStatistics.h"
#include "ProductVersion.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace tooltest;

const std::string kCli = TAGMETER_CLI_PATH;
const std::string kTagsim = TAGSIM_PATH;

// A tagsim reader and the device it printed.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        args.insert(args.begin(), kTagsim);
        process = std::make_unique<ChildProcess>(args);
        device = process->FirstLine(5s).value_or("");
    }
    std::unique_ptr<ChildProcess> process;
    std::string device;
};

Finished Cli(std::vector<std::string> args, const EnvChanges& env = {}) {
    args.insert(args.begin(), kCli);
    return RunToEnd(args, env, 120s);
}

size_t CountMatches(const std::string& text, const std::regex& pattern) {
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// The simulated tag's EPC in the machine-readable form.
const std::string kEpc = "300833B2DDD9014000000A51";

const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

// The measurement rows of a series' output: what comes before the statistics that close it.
std::string RowsOf(const std::string& output) {
    return output.substr(0, std::min(output.find("Statistics:\n"), output.find("{\"statistics\"")));
}

class CliTervikTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(simulator.device.empty()) << simulator.process->ErrorOutput();
        std::filesystem::current_path(folder.Path());
    }
    Finished Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--reader", "tervik", "--port", simulator.device});
        return Cli(args);
    }

    TempFolder folder;
    Simulator simulator{{"--reader", "tervik", "--temperature", "23.5"}};
};

TEST_F(CliTervikTest, EachCommandInTextAndJson) {
    Finished inventory = Run({"inventory"});
    EXPECT_EQ(inventory.status, 0) << inventory.errorOutput;
    EXPECT_EQ(inventory.output, "EPC: 30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51\nTID: E2 3A 71 12\n");
    inventory = Run({"--json", "inventory"});
    EXPECT_EQ(inventory.output, "{\"epc\": \"" + kEpc + "\", \"tid\": \"E2 3A 71 12\"}\n");

    const Finished configure = Run({"configure"});
    EXPECT_EQ(configure.status, 0) << configure.errorOutput;
    EXPECT_EQ(configure.output, "Tag Configured for batteryless measurement!\n");

    const Finished measure = Run({"measure", "--count", "3", "--interval", "1", "--load-time", "1"});
    EXPECT_EQ(measure.status, 0) << measure.errorOutput;
    const std::string rows = measure.output.substr(0, measure.output.find("Statistics:\n"));
    EXPECT_TRUE(std::regex_match(rows, std::regex("(\\S+  23\\.50 \xC2\xB0"
                                                  "C  [0-9A-F]{4}\\n){3}")))
        << measure.output;
    EXPECT_EQ(CountMatches(rows, kIsoTime), 3u);
    EXPECT_NE(measure.output.find("Statistics:\n  Count: 3\n  Min: 23.50 \xC2\xB0"
                                  "C   Max: 23.50 \xC2\xB0"
                                  "C\n  Mean: 23.50 \xC2\xB0"
                                  "C   SD: 0.00 \xC2\xB0"
                                  "C\n  First: "),
              std::string::npos)
        << measure.output;
    // The same rows, with the EPC of the series' inventory, the TID and the reader, in the measurement log of
    // the folder it ran in.
    EXPECT_TRUE(
        std::regex_match(ReadFile("Measurements.csv"), std::regex("time,celsius,raw,epc,tid,reader,error\n"
                                                                  "(\\S+,23\\.50,[0-9A-F]{4}," +
                                                                  kEpc + ",E23A 7112,TERVIK QRD500,\\n){3}")))
        << ReadFile("Measurements.csv");
    const Finished measureJson = Run({"--json", "measure", "--load-time", "1"});
    EXPECT_TRUE(
        std::regex_match(measureJson.output,
                         std::regex(R"(\{"time": "\S+", "celsius": 23\.50, "raw": "[0-9A-F]{4}", "epc": ")" +
                                    kEpc + "\"\\}\n" + R"(\{"statistics": \{"count": 1, .*\}\}\n)")))
        << measureJson.output;

    const Finished results = Run({"results", "--report", "report.txt"});
    EXPECT_EQ(results.status, 0) << results.errorOutput;
    const std::string dump = ReadFile("MemoryDump.txt");
    EXPECT_EQ(dump.rfind("EPC Bank:\r\n000 - ", 0), 0u);
    EXPECT_NE(dump.find("\r\nRESERVED Bank:\r\n"), std::string::npos);
    // The report file holds the window's bytes; standard output the same text for a UTF-8 terminal.
    const std::string report = ReadFile("report.txt");
    EXPECT_NE(report.find("    Temp Slope [\xB0"
                          "C/lsb]:\t  0.50\r\n"),
              std::string::npos);
    std::string shown;
    for (const char c : report) {
        if (c == '\xB0') {
            shown += "\xC2\xB0";
        } else if (c != '\r') {
            shown += c;
        }
    }
    EXPECT_EQ(results.output.substr(0, shown.size()), shown);
    EXPECT_EQ(results.output.substr(shown.size(), 25), "Log statistics:\n  Count: ");
    EXPECT_NE(results.output.find("Temp [\xC2\xB0"
                                  "C]\n23.50\n"),
              std::string::npos)
        << results.output;

    const Finished noDump = Run({"results", "--dump", "/nonexistent/MemoryDump.txt"});
    EXPECT_EQ(noDump.status, 1);
    EXPECT_EQ(noDump.errorOutput, "tagmeter-cli: results: /nonexistent/MemoryDump.txt could not be written: "
                                  "No such file or directory\n");
    EXPECT_NE(noDump.output.find("Temp ["), std::string::npos) << "the report is still shown";

    const Finished resultsJson = Run({"--json", "results", "--dump", "dump2.txt"});
    EXPECT_EQ(resultsJson.status, 0);
    EXPECT_EQ(ReadFile("dump2.txt"), dump);
    for (const char* piece : {R"({"banks": {"epc": [")", R"("tid": ["E23A", "7112", )",
                              R"("fields": {"epc": "300833B2DDD9014000000A51")", R"("log_size": 10, )",
                              R"("temp_slope": 0.50, "temp_offset": 45.00)", R"("temperatures": [23.50, )",
                              R"("temperatures_cut": false, "statistics": {"count": )"}) {
        EXPECT_NE(resultsJson.output.find(piece), std::string::npos) << piece << "\n" << resultsJson.output;
    }
}

std::string CelsiusOf(double celsius) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", celsius);
    return text;
}

// Waits until `done` holds for what `run` printed so far.
template <typename Done> bool WaitFor(const ChildProcess& run, Done done, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(run.Output(), run.ErrorOutput())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Ctrl-C, the terminal closing or a polite kill in the middle of a series, in a wait between measurements or
// in the load time: the run ends at once with the field switched off, the rows so far whole in both files,
// and the exit status a shell shows for the signal.
TEST_F(CliTervikTest, SignalsEndASeriesAtOnceWithTheFieldOffAndTheRowsKept) {
    struct Case {
        int signal;
        int status;
        const char* interval;
        const char* loadTime;
        size_t rowsBefore; // rows printed before the signal; 0: during the first load time
        const char* said;
    };
    const Case cases[] = {
        {SIGINT, 130, "1", "1", 2, "stopped after 2 of 5 measurements: SIGINT"},
        {SIGHUP, 129, "30", "1", 1, "stopped after 1 of 5 measurements: SIGHUP"},
        {SIGTERM, 143, "1", "30", 0, "stopped after 0 of 5 measurements: SIGTERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove("series.csv");
        std::filesystem::remove("Measurements.csv");
        ChildProcess run({kCli, "--reader", "tervik", "--port", simulator.device, "--console", "measure",
                          "--count", "5", "--interval", c.interval, "--load-time", c.loadTime, "--csv",
                          "series.csv"});
        ASSERT_TRUE(WaitFor(run, [&](const std::string& out, const std::string& console) {
            return c.rowsBefore > 0 ? CountMatches(RowsOf(out), kIsoTime) >= c.rowsBefore
                                    : console.find("Tag Write Bank") != std::string::npos;
        })) << run.ErrorOutput();
        std::this_thread::sleep_for(200ms);
        run.Signal(c.signal);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(run.Wait(10s), c.status) << run.ErrorOutput();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s) << "a wait was not cut short";

        const size_t rows = CountMatches(RowsOf(run.Output()), kIsoTime);
        EXPECT_EQ(rows, c.rowsBefore);
        const std::string csv = ReadFile("series.csv");
        EXPECT_TRUE(std::regex_match(
            csv, std::regex(R"(time,celsius,raw,epc,error\n(\S+,23\.50,[0-9A-F]{4},)" + kEpc + R"(,\n)*)")))
            << csv;
        EXPECT_EQ(CountMatches(csv, kIsoTime), rows);
        EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), kIsoTime), rows);
        const std::string console = run.ErrorOutput();
        const size_t lastWrite = console.rfind("Tag Write Bank");
        ASSERT_NE(lastWrite, std::string::npos);
        EXPECT_NE(console.find("Tag Trigger Off\n", lastWrite), std::string::npos) << "field left on:\n"
                                                                                   << console;
        EXPECT_NE(console.find(std::string("tagmeter-cli: measure: ") + c.said + "\n"), std::string::npos)
            << console;
    }

    // A second run appends rows without a second header.
    const Finished again = Run({"measure", "--load-time", "0", "--csv", "series.csv"});
    EXPECT_EQ(again.status, 0) << again.errorOutput;
    EXPECT_EQ(CountMatches(ReadFile("series.csv"), std::regex("time,celsius,raw")), 1u);

    // A file begun before the error column keeps its four columns, with a reference given too.
    std::ofstream("earlier.csv", std::ios::binary) << "time,celsius,raw,epc\n";
    const Finished earlier =
        Run({"measure", "--load-time", "0", "--reference", "20", "--csv", "earlier.csv"});
    EXPECT_EQ(earlier.status, 0) << earlier.errorOutput;
    EXPECT_TRUE(
        std::regex_match(ReadFile("earlier.csv"),
                         std::regex(R"(time,celsius,raw,epc\n\S+,23\.50,[0-9A-F]{4},)" + kEpc + R"(\n)")))
        << ReadFile("earlier.csv");
}

// Ctrl-C ends a series within a second on every serial reader, also in the long pause of a reader without a
// trigger command: status 130, the field switched off, the rows so far in both files.
class CliCtrlCTest : public testing::TestWithParam<const char*> {};

TEST_P(CliCtrlCTest, EndsWithinASecondWithTheRowsKept) {
    TempFolder folder;
    std::filesystem::current_path(folder.Path());
    Simulator simulator({"--reader", GetParam()});
    ASSERT_FALSE(simulator.device.empty()) << simulator.process->ErrorOutput();
    // Early: during the switch-on (a reader without a trigger pauses 20 s there); late: after a first row.
    for (const size_t rowsBefore : {0u, 1u}) {
        SCOPED_TRACE(rowsBefore);
        std::filesystem::remove("series.csv");
        std::filesystem::remove("Measurements.csv");
        ChildProcess run({kCli, "--reader", GetParam(), "--port", simulator.device, "--console", "measure",
                          "--count", "0", "--interval", "1", "--load-time", "1", "--csv", "series.csv"});
        ASSERT_TRUE(WaitFor(run,
                            [&](const std::string& out, const std::string& console) {
                                return rowsBefore > 0 ? CountMatches(RowsOf(out), kIsoTime) >= rowsBefore
                                                      : console.find("Tag Trigger On") != std::string::npos;
                            }))
            << run.ErrorOutput() << "\nthe simulator said:\n"
            << simulator.process->ErrorOutput();
        std::this_thread::sleep_for(300ms);
        const size_t rows = CountMatches(RowsOf(run.Output()), kIsoTime);
        run.Signal(SIGINT);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(run.Wait(30s), 130) << run.ErrorOutput();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s) << "a wait was not cut short";
        EXPECT_EQ(CountMatches(RowsOf(run.Output()), kIsoTime), rows);
        EXPECT_EQ(CountMatches(ReadFile("series.csv"), kIsoTime), rows);
        EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), kIsoTime), rows);
        const std::string console = run.ErrorOutput();
        EXPECT_NE(console.find("Tag Trigger Off\n", console.rfind("Tag Trigger On")), std::string::npos)
            << "field left on:\n"
            << console;
        EXPECT_NE(console.find("tagmeter-cli: measure: stopped after "), std::string::npos) << console;
    }
}

INSTANTIATE_TEST_SUITE_P(SerialReaders, CliCtrlCTest,
                         testing::Values("tervik", "harting", "scemtec", "metratec"));

// On a terminal the waits count down on standard error, on one line rewritten in place and cleared at the
// end.
TEST_F(CliTervikTest, WaitsCountDownOnATerminalOnly) {
    if (::access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    const std::string command = kCli + " --reader tervik --port " + simulator.device +
                                " measure --count 2 --interval 2 --load-time 2 >/dev/null";
    const Finished onTerminal = RunToEnd({"/usr/bin/script", "-qfec", command, "/dev/null"}, {}, 120s);
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.output;
    for (const char* shown :
         {"\rmeasuring, done in: 2 s \x1b[K", "\rmeasuring, done in: 1 s \x1b[K",
          "\rnext measurement in: 2 s \x1b[K", "\rnext measurement in: 1 s \x1b[K", "\r\x1b[K"}) {
        EXPECT_NE(onTerminal.output.find(shown), std::string::npos)
            << testing::PrintToString(onTerminal.output);
    }
    const Finished redirected = Run({"measure", "--count", "2", "--interval", "2", "--load-time", "2"});
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.errorOutput, "");
}

// A reader of the output that goes away ("| head -1") stops the series as Ctrl-C does: the measurement that
// could not be printed is in the files, and the field is switched off.
TEST_F(CliTervikTest, ClosedOutputStopsTheSeriesWithTheRowsKept) {
    const Finished piped = RunToEnd({"bash", "-c", R"("$0" "$@" | head -1; exit "${PIPESTATUS[0]}")", kCli,
                                     "--reader", "tervik", "--port", simulator.device, "--console", "measure",
                                     "--count", "3", "--interval", "1", "--load-time", "0"});
    EXPECT_EQ(piped.status, 141) << piped.errorOutput;
    EXPECT_EQ(CountMatches(RowsOf(piped.output), kIsoTime), 1u) << piped.output;
    EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), kIsoTime), 2u);
    const std::string& console = piped.errorOutput;
    EXPECT_NE(console.find("Tag Trigger Off\n", console.rfind("Tag Write Bank")), std::string::npos)
        << "field left on:\n"
        << console;
    EXPECT_NE(console.find("tagmeter-cli: measure: stopped after 2 of 3 measurements: standard output was "
                           "closed\n"),
              std::string::npos)
        << console;
}

// Rows asked for with --csv that cannot be written end the run as failed, once the field is off.
TEST_F(CliTervikTest, CsvThatCannotBeWrittenEndsTheRun) {
    const Finished full =
        Run({"measure", "--count", "3", "--interval", "1", "--load-time", "0", "--csv", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.errorOutput,
              "tagmeter-cli: measure: stopped after 1 of 3 measurements: /dev/full could not "
              "be written: No space left on device\n");
    EXPECT_EQ(CountMatches(RowsOf(full.output), kIsoTime), 1u) << "the measurement is still shown";
    EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), kIsoTime), 1u);

    const Finished noFolder = Run({"measure", "--csv", "/nonexistent/series.csv"});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.errorOutput,
              "tagmeter-cli: /nonexistent/series.csv cannot be appended to: No such file or directory\n");
}

// A reader that goes away (its program ended, its cable pulled) ends an endless series with one line.
TEST_F(CliTervikTest, VanishedReaderEndsTheSeriesWithOneLine) {
    ChildProcess run({kCli, "--reader", "tervik", "--port", simulator.device, "measure", "--count", "0",
                      "--interval", "1", "--load-time", "1"});
    ASSERT_TRUE(WaitFor(run, [](const std::string& out, const std::string&) {
        return CountMatches(RowsOf(out), kIsoTime) >= 1;
    })) << run.ErrorOutput();
    simulator.process->Signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(run.Wait(20s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 5s);
    EXPECT_EQ(run.ErrorOutput(), "tagmeter-cli: measure: the reader is gone: COM1 (" + simulator.device +
                                     ") is no longer there\n");
}

// A measurement log that cannot be written is said once; the measurements go on and the status says a row
// is missing.
TEST_F(CliTervikTest, UnwritableMeasurementLogIsSaidOnce) {
    std::filesystem::create_directory("Measurements.csv");
    const Finished measure = Run({"measure", "--count", "2", "--interval", "1", "--load-time", "0"});
    EXPECT_EQ(measure.status, 1);
    EXPECT_EQ(CountMatches(RowsOf(measure.output), kIsoTime), 2u) << measure.output;
    EXPECT_EQ(measure.errorOutput,
              "tagmeter-cli: measure: Measurements.csv could not be written: Is a directory\n"
              "tagmeter-cli: measure: 2 of 2 measurements are missing from Measurements.csv\n");
}

// One tag, one EPC string in every machine-readable output, whichever reader family found it: the inventory's
// JSON, a measurement's JSON, the --csv rows and the measurement log.
TEST(CliMachineEpc, SameEpcOnEveryReader) {
    const std::pair<const char*, std::string> readers[] = {
        {"tervik", kEpc}, {"harting", kEpc}, {"scemtec", kEpc}, {"metratec", "E200300833B2DDD901400A51"}};
    for (const auto& [name, epc] : readers) {
        SCOPED_TRACE(name);
        TempFolder folder;
        std::filesystem::current_path(folder.Path());
        Simulator simulator({"--reader", name});
        ASSERT_FALSE(simulator.device.empty()) << simulator.process->ErrorOutput();
        const std::vector<std::string> reader = {"--reader", name, "--port", simulator.device, "--json"};

        std::vector<std::string> args = reader;
        args.push_back("inventory");
        const Finished inventory = Cli(args);
        EXPECT_EQ(inventory.status, 0) << inventory.errorOutput;
        EXPECT_EQ(inventory.output.rfind("{\"epc\": \"" + epc + "\", ", 0), 0u) << inventory.output;

        args = reader;
        args.insert(args.end(),
                    {"measure", "--count", "2", "--interval", "1", "--load-time", "0", "--csv", "rows.csv"});
        const Finished measure = Cli(args);
        EXPECT_EQ(measure.status, 0) << measure.errorOutput;
        EXPECT_EQ(CountMatches(measure.output, std::regex(", \"epc\": \"" + epc + "\"\\}\n")), 2u)
            << measure.output;
        EXPECT_TRUE(std::regex_match(
            ReadFile("rows.csv"),
            std::regex("time,celsius,raw,epc,error\n(\\S+,23\\.50,[0-9A-F]{4}," + epc + ",\n){2}")))
            << ReadFile("rows.csv");
        EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), std::regex(",23\\.50,[0-9A-F]{4}," + epc + ",")),
                  2u)
            << ReadFile("Measurements.csv");
    }
}

// How the reader is found: a COM number as tagmeter maps it, the scan, bus addresses.
TEST(CliReaderChoice, PortsAndAddresses) {
    Simulator harting({"--reader", "harting", "--address", "42"});
    ASSERT_FALSE(harting.device.empty());
    struct Case {
        std::vector<std::string> args;
        EnvChanges env;
        int status;
        std::string error;
    };
    const std::string ports = "/nonexistent/tagmeter-com1:" + harting.device;
    const Case cases[] = {
        {{"--port", "2", "--device-address", "42"}, {{"TAGMETER_COM_PORTS", ports}}, 0, ""},
        {{"--device-address", "42"}, {{"TAGMETER_COM_PORTS", ports}}, 0, ""}, // the scan reaches COM2
        {{"--port", harting.device},
         {},
         1,
         "tagmeter-cli: no harting reader answered on COM1 (" + harting.device + ")\n"},
        {{"--port", "1", "--device-address", "42"},
         {{"TAGMETER_COM_PORTS", ports}},
         1,
         "tagmeter-cli: COM1 (/nonexistent/tagmeter-com1): no such port\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--reader", "harting"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("inventory");
        const Finished run = Cli(args, c.env);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        if (c.status == 0) {
            EXPECT_EQ(run.output, "EPC: 0E 30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51\nTID: E2 3A 71 12\n");
        } else {
            EXPECT_EQ(run.errorOutput, c.error);
        }
    }
}

// A port that cannot hold a reader is named with what stands in the way, on one line without --console.
TEST(CliReaderChoice, FailedConnectionNamesItsCause) {
    Simulator scemtec({"--reader", "scemtec"});
    ASSERT_FALSE(scemtec.device.empty());
    TempFolder folder;
    const std::string plainFile = folder.Path() + "/plain";
    std::ofstream(plainFile) << "not a port\n";
    struct Case {
        std::vector<std::string> args;
        EnvChanges env;
        std::string error;
    };
    const Case cases[] = {
        {{"--port", "/nonexistent/ttyUSB0"}, {}, "COM1 (/nonexistent/ttyUSB0): no such port"},
        {{"--port", "3"}, {{"TAGMETER_COM_PORTS", "/dev/null"}}, "COM3: no such port"},
        {{"--port", "/dev/null"}, {}, "COM1 (/dev/null) is not a serial port"},
        {{"--port", plainFile}, {}, "COM1 (" + plainFile + ") is not a serial port"},
        {{"--port", folder.Path()}, {}, "COM1 (" + folder.Path() + ") is not a serial port"},
        // A SCEMTEC reader does not answer as a Tervik one.
        {{"--port", scemtec.device}, {}, "no tervik reader answered on COM1 (" + scemtec.device + ")"},
        // The scan names the port that is in the way, whatever the others were.
        {{},
         {{"TAGMETER_COM_PORTS", "/nonexistent/a:/dev/null"}},
         "no tervik reader answered on any port; COM2 (/dev/null) is not a serial port"},
        {{},
         {{"TAGMETER_COM_PORTS", "/nonexistent/a"}},
         "no tervik reader answered on any port (no serial port found)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--reader", "tervik"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("inventory");
        SCOPED_TRACE(testing::PrintToString(args));
        const Finished run = Cli(args, c.env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errorOutput, "tagmeter-cli: " + c.error + "\n");
    }

    // A port another program holds.
    const int holder = ::open(scemtec.device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const Finished busy = Cli({"--reader", "scemtec", "--port", scemtec.device, "inventory"});
    EXPECT_EQ(busy.errorOutput, "tagmeter-cli: COM1 (" + scemtec.device + ") is in use by another program\n");
    ::close(holder);

    // A port the user may not open: as root, through a user without rights on the pseudo-terminal.
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
        const Finished denied =
            RunToEnd({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kCli,
                      "--reader", "scemtec", "--port", scemtec.device, "inventory"},
                     {}, 60s);
        EXPECT_EQ(denied.status, 1);
        EXPECT_EQ(denied.errorOutput,
                  "tagmeter-cli: no permission to open COM1 (" + scemtec.device +
                      "): the user must be in the dialout group (sudo usermod -aG dialout "
                      "$USER, then log in again)\n");
    }
}

TEST(CliCommandLine, WrongCommandLinesGiveStatusTwoAndOneLine) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "--reader is required"},
        {{"--reader", "tervik"}, "no command given"},
        {{"--reader", "acme", "inventory"}, "unknown reader \"acme\""},
        {{"--reader", "tervik", "scan"}, "unknown command \"scan\""},
        {{"--reader", "tervik", "inventory", "results"}, "one command only"},
        {{"--reader", "tervik", "--port"}, "--port needs a value"},
        {{"--reader", "tervik", "--port", "0", "inventory"}, "--port 0: give a whole number from 1"},
        {{"--reader", "tervik", "--port", "tty:1", "inventory"}, "a device path without ':'"},
        {{"--reader", "tervik", "--device-address", "254", "inventory"},
         "--device-address 254 is not a bus address (0 .. 253)"},
        {{"--reader", "tervik", "--pc-address", "-1", "inventory"}, "--pc-address -1: give a bus address"},
        {{"--reader", "tervik", "measure", "--interval", "0"}, "--interval 0: give a whole number from 1"},
        {{"--reader", "tervik", "measure", "--count", "2x"}, "--count 2x: give a whole number"},
        {{"--reader", "tervik", "inventory", "--csv", "a.csv"}, "--csv belongs to the measure command"},
        {{"--reader", "tervik", "measure", "--report", "r.txt"}, "--report belongs to the results command"},
        {{"--reader", "tervik", "--speed", "9600", "inventory"}, "unknown option --speed"},
        {{"--reader", "tervik", "measure", "--reference", "warm"}, "--reference warm: give degrees Celsius"},
        {{"--reader", "tervik", "measure", "--limits", "8:2"}, "--limits 8:2: give LOW:HIGH"},
        {{"--reader", "tervik", "inventory", "--limits", "2:8"},
         "--limits belongs to the measure and results"},
        {{"--reader", "tervik", "read", "--bank", "tid", "--word", "10", "--count", "7"},
         "words 10 to 16 lie outside the TID bank, which has words 0 to 15"},
        {{"--reader", "tervik", "read", "--bank", "epc", "--word", "8"},
         "word 8 lies outside the EPC bank, which has words 0 to 7"},
        {{"--reader", "tervik", "read", "--bank", "flash"}, "--bank flash: give reserved, epc, tid or user"},
        {{"--reader", "tervik", "read", "--word", "1"}, "read needs --bank"},
        {{"--reader", "tervik", "write", "--bank", "user", "--word", "1"}, "write needs --value"},
        {{"--reader", "tervik", "write", "--bank", "user", "--value", "12345"},
         "--value 12345: give the word"},
        {{"--reader", "tervik", "write", "--bank", "user", "--value", "1", "--count", "2"},
         "--count belongs to the measure and read commands"},
        {{"results", "--from-dump", "d.txt", "--dump", "e.txt"}, "--from-dump reads no tag"},
        // An unknown option last is still unknown, not one that lacks its value.
        {{"--reader", "tervik", "inventory", "--verbose"}, "unknown option --verbose"},
    };
    for (const auto& [args, message] : cases) {
        const Finished run = Cli(args);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errorOutput.rfind("tagmeter-cli: ", 0), 0u) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(message), std::string::npos) << run.errorOutput;
        EXPECT_TRUE(std::regex_match(run.errorOutput, std::regex(R"([^\n]*\(see tagmeter-cli --help\)\n)")))
            << run.errorOutput;
    }
    const Finished help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: tagmeter-cli --reader NAME", 0), 0u);
    // The names come from the reader families' rows: every one the command line takes is offered.
    const size_t at = help.output.find("\n  --reader NAME        ");
    ASSERT_NE(at, std::string::npos) << help.output;
    const std::string line = help.output.substr(at + 1, help.output.find('\n', at + 1) - at - 1);
    for (const char* name : {"feig, ", "scemtec, ", "harting, ", "caen, ", "metratec", "tervik"}) {
        EXPECT_NE(line.find(name), std::string::npos) << line;
    }
    EXPECT_NE(line.find(" or "), std::string::npos) << line;
}

// The numbers a JSON text gives for `key`, in order.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
    std::vector<double> numbers;
    const std::regex pattern("\"" + key + "\": (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pattern); it != std::sregex_iterator();
         ++it) {
        numbers.push_back(std::stod((*it)[1]));
    }
    return numbers;
}

using plainstats::MeanAndSpread;

// A series against a tag whose temperature wanders: each row's error and side of the limits, and the
// summary's statistics and excursions, as the tag's raw samples give them under its calibration.
TEST(CliEvaluation, SeriesWithReferenceAndLimits) {
    TempFolder folder;
    std::filesystem::current_path(folder.Path());
    Simulator simulator({"--reader", "tervik", "--temperature", "23.5", "--drift", "10"});
    ASSERT_FALSE(simulator.device.empty());
    const Finished run =
        Cli({"--reader", "tervik", "--port", simulator.device, "--json", "measure", "--count", "4",
             "--interval", "1", "--load-time", "1", "--reference", "21.5", "--limits", "22:24.6"});
    ASSERT_EQ(run.status, 0) << run.errorOutput;
    const size_t summaryAt = run.output.find("{\"statistics\"");
    ASSERT_NE(summaryAt, std::string::npos) << run.output;
    const std::string rows = run.output.substr(0, summaryAt);
    const std::string summary = run.output.substr(summaryAt);

    // Calibration word 2D32: 0.50 degrees per step, offset 45; a measurement is the mean of its two samples.
    std::vector<double> celsius, errors;
    std::vector<std::string> sides;
    const std::regex raw(R"re("raw": "([0-9A-F]{2})([0-9A-F]{2})")re");
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), raw); it != std::sregex_iterator(); ++it) {
        const double t = (std::stoi((*it)[1], nullptr, 16) + std::stoi((*it)[2], nullptr, 16)) * 0.5 / 2 - 45;
        celsius.push_back(t);
        errors.push_back(t - 21.5);
        sides.push_back(t > 24.6 ? "\"above\"" : t < 22 ? "\"below\"" : "null");
    }
    ASSERT_EQ(celsius.size(), 4u) << rows;
    EXPECT_GT(*std::max_element(celsius.begin(), celsius.end()), celsius.front())
        << "the temperature wanders";
    const std::vector<double> rowErrors = JsonNumbers(rows, "error");
    ASSERT_EQ(rowErrors.size(), 4u);
    const std::regex outside(R"("outside": ("above"|"below"|null))");
    std::vector<std::string> rowSides;
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), outside); it != std::sregex_iterator();
         ++it) {
        rowSides.push_back((*it)[1]);
    }
    EXPECT_EQ(rowSides, sides);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(rowErrors[i], errors[i], 0.0051);
    }

    const auto [mean, spread] = MeanAndSpread(celsius);
    const auto [errorMean, errorSpread] = MeanAndSpread(errors);
    // The summary's numbers in order: the temperatures', then the errors', then the limits.
    EXPECT_EQ(JsonNumbers(summary, "count"), (std::vector<double>{4, 4}));
    const std::vector<double> means = JsonNumbers(summary, "mean");
    const std::vector<double> spreads = JsonNumbers(summary, "stddev");
    ASSERT_EQ(means.size(), 2u) << summary;
    EXPECT_NEAR(means[0], mean, 0.0051);
    EXPECT_NEAR(spreads[0], spread, 0.0051);
    EXPECT_NEAR(means[1], errorMean, 0.0051);
    EXPECT_NEAR(spreads[1], errorSpread, 0.0051);
    EXPECT_NEAR(JsonNumbers(summary, "min")[0], *std::min_element(celsius.begin(), celsius.end()), 0.0051);
    EXPECT_NEAR(JsonNumbers(summary, "max")[0], *std::max_element(celsius.begin(), celsius.end()), 0.0051);
    size_t outsideCount = 0, excursions = 0;
    for (size_t i = 0; i < sides.size(); ++i) {
        outsideCount += sides[i] != "null";
        excursions += sides[i] != "null" && (i == 0 || sides[i - 1] != sides[i]);
    }
    EXPECT_EQ(JsonNumbers(summary, "outside"), std::vector<double>{static_cast<double>(outsideCount)});
    EXPECT_EQ(JsonNumbers(summary, "samples").size(), excursions) << summary;
    EXPECT_NE(summary.find(R"("limits": {"low": 22.00, "high": 24.60})"), std::string::npos) << summary;

    // The error is the last column of the measurement log.
    const std::string log = ReadFile("Measurements.csv");
    EXPECT_EQ(log.substr(0, log.find('\n')), "time,celsius,raw,epc,tid,reader,error");
    EXPECT_NE(log.find(",TERVIK QRD500," + CelsiusOf(errors[0]) + "\n"), std::string::npos) << log;
}

// A dump written by a results run reopens, without a reader, to the same report, JSON and statistics; a
// file that is no whole dump gives one line and no output.
TEST(CliEvaluation, DumpReopensToTheSameReport) {
    TempFolder folder;
    std::filesystem::current_path(folder.Path());
    Simulator simulator({"--reader", "tervik", "--temperature", "23.5", "--drift", "10"});
    ASSERT_FALSE(simulator.device.empty());
    const std::vector<std::string> tag = {"--reader", "tervik", "--port", simulator.device};
    auto with = [&tag](std::vector<std::string> args) {
        args.insert(args.begin(), tag.begin(), tag.end());
        return args;
    };
    ASSERT_EQ(Cli(with({"measure", "--count", "3", "--interval", "1", "--load-time", "1"})).status, 0);
    const Finished read = Cli(with({"results", "--report", "read.txt", "--limits", "22:24"}));
    ASSERT_EQ(read.status, 0) << read.errorOutput;
    const Finished reopened =
        Cli({"results", "--from-dump", "MemoryDump.txt", "--report", "reopened.txt", "--limits", "22:24"});
    EXPECT_EQ(reopened.status, 0) << reopened.errorOutput;
    EXPECT_EQ(ReadFile("reopened.txt"), ReadFile("read.txt"));
    EXPECT_EQ(reopened.output, read.output);
    EXPECT_NE(reopened.output.find("  Limits: 22.00 .. 24.00"), std::string::npos) << reopened.output;

    const Finished json = Cli({"--json", "results", "--from-dump", "MemoryDump.txt"});
    EXPECT_EQ(json.status, 0);
    // The listed log temperatures and their statistics, worked out here.
    const std::smatch listed = [&json] {
        std::smatch match;
        std::regex_search(json.output, match, std::regex(R"("temperatures": \[([^\]]*)\])"));
        return match;
    }();
    ASSERT_FALSE(listed.empty()) << json.output;
    std::vector<double> temperatures;
    const std::string list = listed[1];
    const std::regex number(R"(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator();
         ++it) {
        temperatures.push_back(std::stod(it->str()));
    }
    ASSERT_FALSE(temperatures.empty());
    const std::string statistics = json.output.substr(json.output.find("\"statistics\""));
    EXPECT_EQ(JsonNumbers(statistics, "count")[0], static_cast<double>(temperatures.size())) << json.output;
    EXPECT_NEAR(JsonNumbers(statistics, "mean")[0], MeanAndSpread(temperatures).first, 0.0051);

    const std::string dump = ReadFile("MemoryDump.txt");
    std::ofstream("cut.txt", std::ios::binary) << dump.substr(0, dump.find("\r\n", dump.size() / 2) + 2);
    std::ofstream("notes.txt") << "shopping list\n";
    const std::pair<const char*, std::string> broken[] = {
        {"cut.txt", "cut.txt is not a memory dump written by this program: it ends inside the USER Bank"},
        {"notes.txt",
         "notes.txt is not a memory dump written by this program: line 1 should be \"EPC Bank:\""},
        {"missing.txt", "missing.txt cannot be read: No such file or directory"},
    };
    for (const auto& [file, message] : broken) {
        const Finished run = Cli({"results", "--from-dump", file});
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_EQ(run.output, "") << file;
        EXPECT_EQ(run.errorOutput.rfind("tagmeter-cli: results: " + message, 0), 0u) << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
    }
}

// Raw tag memory through each serial reader family: a word written reads back, in text and JSON.
class CliMemoryTest : public testing::TestWithParam<const char*> {};

TEST_P(CliMemoryTest, WrittenWordReadsBack) {
    TempFolder folder;
    std::filesystem::current_path(folder.Path());
    Simulator simulator({"--reader", GetParam()});
    ASSERT_FALSE(simulator.device.empty());
    const std::vector<std::string> tag = {"--reader", GetParam(), "--port", simulator.device, "--console"};
    auto with = [&tag](std::vector<std::string> args) {
        args.insert(args.begin(), tag.begin(), tag.end());
        return args;
    };
    const Finished write = Cli(with({"write", "--bank", "user", "--word", "6", "--value", "c0fe"}));
    ASSERT_EQ(write.status, 0) << write.errorOutput;
    EXPECT_EQ(write.output, "USER word 6 = C0FE written\n");
    EXPECT_NE(write.errorOutput.find("Write"), std::string::npos) << "console lines: " << write.errorOutput;
    const Finished read = Cli(with({"read", "--bank", "user", "--word", "4", "--count", "3"}));
    ASSERT_EQ(read.status, 0) << read.errorOutput;
    EXPECT_TRUE(std::regex_match(read.output, std::regex("004: [0-9A-F]{4} [0-9A-F]{4} C0FE\n")))
        << read.output;
    const Finished tid = Cli(with({"--json", "read", "--bank", "tid", "--count", "9"}));
    EXPECT_EQ(tid.status, 0) << tid.errorOutput;
    EXPECT_TRUE(std::regex_match(
        tid.output,
        std::regex(R"(\{"bank": "tid", "word": 0, "words": \["E23A", "7112"(, "[0-9A-F]{4}"){7}\]\}\n)")))
        << tid.output;
}

// A locked word, refused by the tag or acknowledged all the same (as when a reader passes on another
// command's acknowledgement), is never reported as written: not by "write", not by "configure".
TEST_P(CliMemoryTest, LockedWordIsNeverReportedAsWritten) {
    TempFolder folder;
    std::filesystem::current_path(folder.Path());
    for (const bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged ? "acknowledged" : "refused");
        std::vector<std::string> args = {"--reader", GetParam(),      "--locked-word",
                                         "user:6",   "--locked-word", "tid:10"};
        if (acknowledged) {
            args.push_back("--acknowledge-locked");
        }
        Simulator simulator(args);
        ASSERT_FALSE(simulator.device.empty());
        const std::vector<std::string> tag = {"--reader", GetParam(), "--port", simulator.device};
        auto with = [&tag](std::vector<std::string> more) {
            more.insert(more.begin(), tag.begin(), tag.end());
            return more;
        };
        const Finished write = Cli(with({"write", "--bank", "user", "--word", "6", "--value", "c0fe"}));
        EXPECT_EQ(write.status, 1) << write.output;
        EXPECT_EQ(write.output, "");
        EXPECT_EQ(write.errorOutput.rfind(acknowledged ? "tagmeter-cli: write: USER word 6 reads 5506 after "
                                                         "C0FE was written: the tag did not keep it\n"
                                                       : "tagmeter-cli: write: Write USER Bank - Error (",
                                          0),
                  0u)
            << write.errorOutput;
        const Finished read = Cli(with({"read", "--bank", "user", "--word", "6"}));
        EXPECT_EQ(read.output, "006: 5506\n");

        // The log size word already holds what the configuration writes: acknowledged, it stands as written.
        const Finished configure = Cli(with({"configure"}));
        EXPECT_EQ(configure.status, acknowledged ? 0 : 1) << configure.errorOutput;
        EXPECT_EQ(configure.output, acknowledged ? "Tag Configured for batteryless measurement!\n"
                                                 : "Writing Average - Error\n");
    }
}

INSTANTIATE_TEST_SUITE_P(SerialReaders, CliMemoryTest,
                         testing::Values("tervik", "harting", "scemtec", "metratec"));

// Both programs say the build's version, whatever else the command line holds.
TEST(CliCommandLine, VersionOfEachProgram) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{kCli, "--version"}, std::string("tagmeter-cli ") + kProductVersion + "\n"},
        {{kCli, "--reader", "tervik", "--version"}, std::string("tagmeter-cli ") + kProductVersion + "\n"},
        {{kTagsim, "--version"}, std::string("tagsim ") + kProductVersion + "\n"},
    };
    for (const auto& [args, output] : cases) {
        const Finished run = RunToEnd(args, {}, 10s);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, output);
        EXPECT_EQ(run.errorOutput, "");
    }
}

} // namespace
