// tagmeter-cli against tagsim readers on a bad line, at the readers' line rates and in every reply form their
// protocols leave open: replies sent twice, the copy a few hundred milliseconds later, and replies seconds
// late, past the reply time-out, from a reader that answers in order and from one that answers the later
// requests first. A command either does what it does on a clean line or ends with status 1 and says why;
// status 0 with other words is the fault.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>

namespace {

using namespace tooltest;

const std::string kCli = TAGMETER_CLI_PATH;
const std::string kTagsim = TAGSIM_PATH;

struct LineFault {
    const char* name; // of the test
    std::vector<std::string> tagsimArgs;
};

const LineFault kClean{"clean", {}};
const LineFault kRepeatedAfter300{"repeated_after_300_ms_1_in_5",
                                  {"--repeat-every", "5", "--repeat-after", "300"}};
const LineFault kRepeatedAfter600{"repeated_after_600_ms_1_in_5",
                                  {"--repeat-every", "5", "--repeat-after", "600"}};
const LineFault kLate2500{"late_2500_ms_1_in_5", {"--late-every", "5", "--late-by", "2500"}};
// A reader that answers the requests after a late one first.
const LineFault kOvertaken2500{"late_2500_ms_1_in_5_overtaken",
                               {"--late-every", "5", "--late-by", "2500", "--late-overtakes"}};
const LineFault kOvertakenAndRepeated{"late_2500_ms_1_in_5_overtaken_repeated_after_300_ms_1_in_7",
                                      {"--late-every", "5", "--late-by", "2500", "--late-overtakes",
                                       "--repeat-every", "7", "--repeat-after", "300"}};
const LineFault kOvertaken1300{"late_1300_ms_1_in_9_overtaken",
                               {"--late-every", "9", "--late-by", "1300", "--late-overtakes"}};

// A reader as tagmeter-cli names it, and the tagsim options of one form of its replies.
struct ReaderForm {
    const char* name; // of the test
    const char* reader;
    std::vector<std::string> formArgs;
};

// What ctest shows of a case's parameters: their names.
void PrintTo(const ReaderForm& form, std::ostream* out) {
    *out << form.name;
}
void PrintTo(const LineFault& fault, std::ostream* out) {
    *out << fault.name;
}

const ReaderForm kTervik{"tervik", "tervik", {}};
const ReaderForm kHarting{"harting", "harting", {}};
const ReaderForm kHartingUnstuffed{"harting_unstuffed", "harting", {"--unstuffed"}};
const ReaderForm kScemtec{"scemtec", "scemtec", {}};
const ReaderForm kScemtecOtherForm{"scemtec_other_form", "scemtec", {"--reply-form", "other"}};
const ReaderForm kMetratec{"metratec", "metratec", {}};
const ReaderForm kMetratecOtherForm{"metratec_other_form", "metratec", {"--reply-form", "other"}};

// Starts a paced tagsim reader of `form` with `fault` on its line and runs one tagmeter-cli command against
// it. Under the heaviest faults every piece is read twice and one reply in five costs a reply time-out.
Finished RunOnLine(const ReaderForm& form, const LineFault& fault, const std::vector<std::string>& command) {
    std::vector<std::string> tagsim = {kTagsim, "--reader", form.reader, "--pace"};
    tagsim.insert(tagsim.end(), form.formArgs.begin(), form.formArgs.end());
    tagsim.insert(tagsim.end(), fault.tagsimArgs.begin(), fault.tagsimArgs.end());
    ChildProcess simulator(tagsim);
    const std::string device = simulator.FirstLine(5s).value_or("");
    if (device.empty()) {
        ADD_FAILURE() << "tagsim did not start: " << simulator.ErrorOutput();
        return {};
    }
    std::vector<std::string> cli = {kCli, "--reader", form.reader, "--port", device};
    cli.insert(cli.end(), command.begin(), command.end());
    Finished run = RunToEnd(cli, {}, 400s);
    std::printf("%s, %s, %s: status %d%s%s", form.name, fault.name, command[0].c_str(), run.status,
                run.errorOutput.empty() ? "\n" : ": ", run.errorOutput.c_str());
    return run;
}

class FaultyLineCli : public testing::TestWithParam<ReaderForm> {
protected:
    void SetUp() override { std::filesystem::current_path(folder.Path()); }

    Finished Run(const LineFault& fault, const std::vector<std::string>& command) {
        return RunOnLine(GetParam(), fault, command);
    }

    TempFolder folder;
};

// One reader form under one fault, for the runs that take minutes.
class FaultyLineDump : public testing::TestWithParam<std::tuple<ReaderForm, LineFault>> {
protected:
    void SetUp() override { std::filesystem::current_path(folder.Path()); }

    TempFolder folder;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// How many lines of a dump differ from the clean one, and the first of them.
std::string DumpDifference(const std::string& clean, const std::string& got) {
    const std::vector<std::string> a = Lines(clean), b = Lines(got);
    int differing = 0;
    std::string first;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string expected = i < a.size() ? a[i] : "(none)";
        const std::string actual = i < b.size() ? b[i] : "(none)";
        if (expected != actual && differing++ == 0) {
            first = "line " + std::to_string(i + 1) + " is \"" + actual + "\", not \"" + expected + "\"";
        }
    }
    return std::to_string(differing) + " lines differ from the clean dump; " + first;
}

// Status 1 with lines that say what failed, and nothing else on standard error.
void ExpectClearFailure(const Finished& run, const std::string& command) {
    EXPECT_EQ(run.status, 1) << run.errorOutput;
    EXPECT_TRUE(std::regex_match(run.errorOutput, std::regex("(tagmeter-cli: " + command + ": [^\n]+\n)+")))
        << run.errorOutput;
}

// Every form of reply the protocol accepts serves the whole job: configure the tag, measure, read it back.
TEST_P(FaultyLineCli, EveryReplyFormConfiguresMeasuresAndReadsBack) {
    const Finished configured = Run(kClean, {"configure"});
    EXPECT_EQ(configured.status, 0) << configured.errorOutput;
    EXPECT_EQ(configured.output, "Tag Configured for batteryless measurement!\n");
    const Finished measured = Run(kClean, {"measure", "--count", "1", "--interval", "1", "--load-time", "1"});
    EXPECT_EQ(measured.status, 0) << measured.errorOutput;
    EXPECT_TRUE(std::regex_search(measured.output, std::regex("^\\S+  23\\.50 \xC2\xB0"
                                                              "C  [0-9A-F]{4}\\n")))
        << measured.output;
    const Finished read = Run(kClean, {"results", "--dump", "dump.txt"});
    EXPECT_EQ(read.status, 0) << read.errorOutput;
    EXPECT_NE(ReadFile("dump.txt").find("\r\nUSER Bank:\r\n"), std::string::npos);
}

// "Get Monitor Results" reads every bank of the tag: the memory dump must be the clean line's, word for word.
TEST_P(FaultyLineDump, WholeTagReadGivesTheCleanDumpOrFailsClearly) {
    const auto& [form, fault] = GetParam();
    const Finished clean = RunOnLine(form, kClean, {"results", "--dump", "clean.txt"});
    ASSERT_EQ(clean.status, 0) << clean.errorOutput;
    const std::string cleanDump = ReadFile("clean.txt");
    ASSERT_NE(cleanDump.find("\r\nUSER Bank:\r\n"), std::string::npos) << cleanDump;

    const Finished run = RunOnLine(form, fault, {"results", "--dump", "dump.txt"});
    if (run.status == 0) {
        const std::string dump = ReadFile("dump.txt");
        EXPECT_TRUE(dump == cleanDump)
            << "status 0 with another memory dump: " << DumpDifference(cleanDump, dump);
    } else {
        ExpectClearFailure(run, "results");
        EXPECT_FALSE(std::filesystem::exists("dump.txt")) << "a dump written by a read that failed";
    }
}

// A measurement series: every row a temperature the tag measured, or status 1 with the reason.
TEST_P(FaultyLineCli, MeasurementsUnderRepeatedAndOvertakenRepliesAreRealOrFailClearly) {
    const std::regex threeRealRows("(\\S+  23\\.50 \xC2\xB0"
                                   "C  [0-9A-F]{4}\\n){3}");
    for (const LineFault* fault : {&kRepeatedAfter300, &kRepeatedAfter600, &kOvertaken1300}) {
        SCOPED_TRACE(fault->name);
        const Finished run = Run(*fault, {"measure", "--count", "3", "--interval", "1", "--load-time", "1"});
        if (run.status == 0) {
            // The rows, then the statistics of the series.
            const std::string rows = run.output.substr(0, run.output.find("Statistics:\n  Count: 3\n"));
            EXPECT_TRUE(std::regex_match(rows, threeRealRows)) << run.output;
        } else {
            ExpectClearFailure(run, "measure");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SerialReaders, FaultyLineCli,
                         testing::Values(kTervik, kHarting, kHartingUnstuffed, kScemtec, kScemtecOtherForm,
                                         kMetratec, kMetratecOtherForm),
                         [](const testing::TestParamInfo<ReaderForm>& info) {
                             return std::string(info.param.name);
                         });

std::string DumpCaseName(const testing::TestParamInfo<std::tuple<ReaderForm, LineFault>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every reader under every fault in its usual reply form; the other forms under the worst of them.
INSTANTIATE_TEST_SUITE_P(UsualForms, FaultyLineDump,
                         testing::Combine(testing::Values(kTervik, kHarting, kScemtec, kMetratec),
                                          testing::Values(kRepeatedAfter300, kRepeatedAfter600, kLate2500,
                                                          kOvertaken2500, kOvertakenAndRepeated)),
                         DumpCaseName);
INSTANTIATE_TEST_SUITE_P(OtherForms, FaultyLineDump,
                         testing::Combine(testing::Values(kHartingUnstuffed, kScemtecOtherForm,
                                                          kMetratecOtherForm),
                                          testing::Values(kOvertakenAndRepeated)),
                         DumpCaseName);

} // namespace
