// tagmeter-cli as a user runs it: against tagsim on a pseudo-terminal, each command in text and JSON, its
// exit statuses, and a measurement series cut off with Ctrl-C.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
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

const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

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
    EXPECT_EQ(inventory.output,
              "{\"epc\": \"30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51\", \"tid\": \"E2 3A 71 12\"}\n");

    const Finished configure = Run({"configure"});
    EXPECT_EQ(configure.status, 0) << configure.errorOutput;
    EXPECT_EQ(configure.output, "Tag Configured for batteryless measurement!\n");

    const Finished measure = Run({"measure", "--count", "3", "--interval", "1", "--load-time", "1"});
    EXPECT_EQ(measure.status, 0) << measure.errorOutput;
    EXPECT_TRUE(std::regex_match(measure.output, std::regex("(\\S+  23\\.50 \xC2\xB0"
                                                            "C  [0-9A-F]{4}\\n){3}")))
        << measure.output;
    EXPECT_EQ(CountMatches(measure.output, kIsoTime), 3u);
    // The same rows, with the TID and the reader, in the measurement log of the folder it ran in (no
    // inventory ran in this process, so the EPC stays empty).
    EXPECT_TRUE(std::regex_match(ReadFile("Measurements.csv"),
                                 std::regex("time,celsius,raw,epc,tid,reader\n"
                                            "(\\S+,23\\.50,[0-9A-F]{4},,E23A 7112,TERVIK QRD500\\n){3}")))
        << ReadFile("Measurements.csv");
    const Finished measureJson = Run({"--json", "measure", "--load-time", "1"});
    EXPECT_TRUE(std::regex_match(
        measureJson.output, std::regex(R"(\{"time": "\S+", "celsius": 23\.50, "raw": "[0-9A-F]{4}"\}\n)")))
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
    EXPECT_EQ(results.output, shown);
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
                              R"("fields": {"epc": "3008 33B2 DDD9 0140 0000 0A51")", R"("log_size": 10, )",
                              R"("temp_slope": 0.50, "temp_offset": 45.00)", R"("temperatures": [23.50, )",
                              R"("temperatures_cut": false})"}) {
        EXPECT_NE(resultsJson.output.find(piece), std::string::npos) << piece << "\n" << resultsJson.output;
    }
}

// Ctrl-C in the middle of a series: the rows so far are in the file, whole, and the field is switched off.
TEST_F(CliTervikTest, CsvSurvivesCtrlC) {
    ChildProcess run({kCli, "--reader", "tervik", "--port", simulator.device, "--console", "measure",
                      "--count", "0", "--interval", "1", "--load-time", "1", "--csv", "series.csv"});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (CountMatches(run.Output(), kIsoTime) < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GE(CountMatches(run.Output(), kIsoTime), 2u) << run.ErrorOutput();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(30s), 0) << run.ErrorOutput();

    const std::string csv = ReadFile("series.csv");
    EXPECT_TRUE(std::regex_match(csv, std::regex(R"(time,celsius,raw\n(\S+,23\.50,[0-9A-F]{4}\n){2,})")))
        << csv;
    EXPECT_EQ(CountMatches(ReadFile("Measurements.csv"), kIsoTime), CountMatches(csv, kIsoTime));
    const std::string console = run.ErrorOutput();
    const size_t lastWrite = console.rfind("Tag Write Bank");
    ASSERT_NE(lastWrite, std::string::npos);
    EXPECT_NE(console.find("Tag Trigger Off\n", lastWrite), std::string::npos) << "field left on:\n"
                                                                               << console;

    // A second run appends rows without a second header.
    const Finished again = Run({"measure", "--load-time", "0", "--csv", "series.csv"});
    EXPECT_EQ(again.status, 0) << again.errorOutput;
    EXPECT_EQ(CountMatches(ReadFile("series.csv"), std::regex("time,celsius,raw")), 1u);
}

// A measurement log that cannot be written is said once; the measurements go on and the status says a row
// is missing.
TEST_F(CliTervikTest, UnwritableMeasurementLogIsSaidOnce) {
    std::filesystem::create_directory("Measurements.csv");
    const Finished measure = Run({"measure", "--count", "2", "--interval", "1", "--load-time", "0"});
    EXPECT_EQ(measure.status, 1);
    EXPECT_EQ(CountMatches(measure.output, kIsoTime), 2u) << measure.output;
    EXPECT_EQ(measure.errorOutput,
              "tagmeter-cli: measure: Measurements.csv could not be written: Is a directory\n"
              "tagmeter-cli: measure: 2 of 2 measurements are missing from Measurements.csv\n");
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
         "tagmeter-cli: no harting reader answered on COM1 (/nonexistent/tagmeter-com1)\n"},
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
}

} // namespace
