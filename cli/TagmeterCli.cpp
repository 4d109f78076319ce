// tagmeter-cli: finds the reader as the connect dialog does and runs one tag workflow of the window on it,
// printing what the window would show.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CReader.h"
#include "CliOptions.h"
#include "CliText.h"
#include "ComPorts.h"
#include "CommandLine.h"
#include "FileBytes.h"
#include "MeasurementLog.h"
#include "MeasurementLogFile.h"
#include "MonitorReport.h"
#include "Product.h"
#include "ReaderConnection.h"
#include "SensorEvaluation.h"
#include "StopSignals.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

using namespace workflows;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Standard output closed by its reader ("| head -1"): the status a shell shows for a program that SIGPIPE
// ended, though this one switched the field off and kept its rows first.
constexpr int kExitOutputClosed = 141;

bool KeepGoing() {
    return !platform::StopRequested();
}

// A failure on standard error: "tagmeter-cli: measure: Start Monitor - Error (no reply)".
void Report(const std::string& text) {
    std::fprintf(stderr, "tagmeter-cli: %s\n", cli::ToUtf8(text).c_str());
}

// Text on standard output, out at once. A reader of the output that went away stops the run as Ctrl-C does;
// any other failure stops it as a failed one.
bool Print(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) {
        return true;
    }
    const int error = errno;
    if (error == EPIPE) {
        platform::RequestStop(kExitOutputClosed, "standard output was closed");
    } else {
        platform::RequestStop(kExitFailed,
                              std::string("standard output could not be written: ") + std::strerror(error));
    }
    return false;
}

std::string WithReason(const std::string& text, int32_t result) {
    if (result == 0) {
        return text;
    }
    const char* reason = ResultText(result);
    return text + " (" + (reason != nullptr ? reason : "result " + std::to_string(result)) + ")";
}

// The reader console's lines on standard error.
class CStderrConsole : public CConsoleSink {
public:
    void AddText(const std::string& text) override {
        std::fputs(cli::ToUtf8(text).c_str(), stderr);
        std::fflush(stderr);
    }
};

// The workflows' view on the command line: it keeps the texts the window would show, waits until a stop
// request comes and hands on each measurement: first to the measurement log and the CSV file, synced, as the
// step keeps it, then to standard output once the step shows it.
class CCliView : public CWorkflowView {
public:
    CCliView(bool json, std::string csvPath, std::optional<evaluation::Limits> limits)
        : m_json(json), m_csvPath(std::move(csvPath)), m_log(kMeasurementLogFileName), m_limits(limits) {}

    // The temperatures of the measurements printed so far.
    const std::vector<evaluation::Reading>& Readings() const { return m_readings; }

    const std::string& Text(ViewField field) const { return m_texts[static_cast<int>(field)]; }
    int Measurements() const { return m_measurements; }
    // Measurements that did not reach the measurement log.
    int Unlogged() const { return m_unlogged; }

    void ShowText(ViewField field, std::string_view text) override {
        m_texts[static_cast<int>(field)] = text;
    }
    void ShowIcon(ViewField, TagIcon) override {}
    void ShowProgress(int, int) override {}
    void Repaint() override {}
    void ShowRfState(bool) override {}

    // What the waits that follow are for, on the countdown line ("measuring", "next measurement").
    void SetWaitLabel(std::string label) { m_waitLabel = std::move(label); }

    // On a terminal a wait of a second or more counts down on standard error, on one line rewritten in place
    // and cleared at its end; piped or redirected, it prints nothing.
    bool Wait(int milliseconds) override {
        using namespace std::chrono;
        if (milliseconds < 1000 || !m_countdown) {
            return platform::WaitUnlessStopped(std::chrono::milliseconds(milliseconds));
        }
        const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool waited = true;
        for (auto left = end - steady_clock::now(); left > 0ms && waited; left = end - steady_clock::now()) {
            const long seconds = static_cast<long>(ceil<std::chrono::seconds>(left).count());
            std::fprintf(stderr, "\r%s: %ld s \x1b[K", m_waitLabel.c_str(), seconds);
            std::fflush(stderr);
            // Up to the next whole second left.
            waited = platform::WaitUnlessStopped(
                duration_cast<std::chrono::milliseconds>(left - std::chrono::seconds(seconds - 1)));
        }
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        return waited;
    }

    void KeepMeasurement(const MeasurementRecord& record) override {
        if (!record.Succeeded()) {
            return;
        }
        ++m_measurements;
        const CMeasurementLogFile::Outcome logged = m_log.Append(record);
        if (!logged.written) {
            ++m_unlogged;
        }
        if (!logged.notice.empty()) {
            Report("measure: " + logged.notice);
        }
        // The rows asked for on the command line must all be kept: a row that cannot be ends the run.
        if (!m_csvPath.empty()) {
            const std::string row =
                RowForFile(cli::MeasurementCsv(record), cli::kCsvHeader, FirstLineOf(m_csvPath));
            const std::string error = AppendFileLine(m_csvPath, cli::kCsvHeader, row);
            if (!error.empty()) {
                platform::RequestStop(kExitFailed, m_csvPath + " could not be written: " + error);
            }
        }
    }

    void ShowMeasurement(const MeasurementRecord& record) override {
        if (!record.Succeeded()) {
            return;
        }
        if (record.celsius) {
            m_readings.push_back({static_cast<double>(record.time), *record.celsius, record.Error()});
        }
        Print((m_json ? cli::MeasurementJson(record, m_limits) : cli::MeasurementText(record, m_limits)) +
              "\n");
    }

private:
    bool m_json;
    bool m_countdown = platform::StandardErrorIsTerminal();
    std::string m_waitLabel = "waiting";
    std::string m_csvPath;
    CMeasurementLogFile m_log;
    std::string m_texts[6];
    int m_measurements = 0;
    int m_unlogged = 0;
    std::optional<evaluation::Limits> m_limits;
    std::vector<evaluation::Reading> m_readings;
};

// The statistics of a series after its rows: a JSON object {"statistics": ...}, or "Statistics:" and lines.
void PrintStatistics(const evaluation::Evaluation& evaluation,
                     const std::vector<evaluation::Reading>& readings, cli::SeriesTime time, bool json,
                     const char* title) {
    if (json) {
        Print("{\"statistics\": " + cli::EvaluationJson(evaluation, readings, time) + "}\n");
    } else {
        Print(std::string(title) + ":\n" + cli::EvaluationText(evaluation, readings, time));
    }
}

// Finds the reader as the connect dialog does (or on the one port given) and finishes the connection.
bool Connect(CReader& reader, const cli::Options& options) {
    reader.SetBusAddresses({.device = options.deviceAddress, .pc = options.pcAddress});
    reader.SelectScan(FindBackendNamed(options.reader.c_str())->number);
    bool found = false;
    std::vector<PortFinding> findings;
    if (options.port > 0) {
        found = reader.ScanCom(options.port);
        findings.push_back(FindingOf(reader, options.port));
    } else {
        found = ScanAllPorts(reader, KeepGoing, &findings);
    }
    if (!found) {
        if (KeepGoing()) {
            Report(ScanFailureText(findings, options.reader, options.port == 0));
        }
        return false;
    }
    FinishConnection(reader);
    return true;
}

int RunInventory(CTagWorkflows& workflows, CCliView& view, const CReader& reader,
                 const cli::Options& options) {
    workflows.inventory.Start();
    view.Wait(CInventoryWorkflow::kStepDelayMs);
    const CInventoryWorkflow::Outcome outcome = workflows.inventory.Step(false);
    const std::string epc = cli::ToUtf8(view.Text(ViewField::Epc));
    const std::string tid = cli::ToUtf8(view.Text(ViewField::Tid));
    if (options.json) {
        const std::string machineEpc = outcome.found ? MachineEpc(reader, view.Text(ViewField::Epc)) : "";
        Print("{\"epc\": " + (machineEpc.empty() ? "null" : cli::JsonString(machineEpc)) +
              ", \"tid\": " + (outcome.tidRead ? cli::JsonString(tid) : "null") + "}\n");
    } else {
        Print("EPC: " + epc + "\nTID: " + tid + "\n");
    }
    if (!outcome.found) {
        Report(WithReason("inventory: no tag found", outcome.result));
    } else if (!outcome.tidRead) {
        Report(WithReason("inventory: the TID could not be read", outcome.result));
    }
    return outcome.found && outcome.tidRead ? kExitOk : kExitFailed;
}

int RunConfigure(CTagWorkflows& workflows, CCliView& view, const cli::Options& options) {
    const CTagConfiguration::Outcome outcome = workflows.configuration.Run();
    const std::string status = cli::ToUtf8(view.Text(ViewField::MonitorStatus));
    if (options.json) {
        Print(std::string("{\"configured\": ") + (outcome.configured ? "true" : "false") +
              ", \"status\": " + cli::JsonString(status) + "}\n");
    } else {
        Print(status + "\n");
    }
    if (!outcome.configured) {
        Report(WithReason("configure: " + view.Text(ViewField::MonitorStatus), outcome.result));
        return kExitFailed;
    }
    return kExitOk;
}

int RunMeasure(CTagWorkflows& workflows, CCliView& view, CReader& reader, CWorkflowState& state,
               const cli::Options& options, const ReaderPort& port) {
    CMeasurementCycle& cycle = workflows.measurement;
    const CMeasurementCycle::RfOutcome rf = cycle.SwitchRf(true);
    if (rf.state != CMeasurementCycle::RfSwitch::SwitchedOn) {
        Report(WithReason("measure: " + view.Text(ViewField::MonitorStatus), rf.result));
        cycle.SwitchRf(false);
        return kExitFailed;
    }
    // The rows name the tag as the window's do after its inventory; without one the EPC column stays empty
    // and the steps say whether a tag is there.
    FindTag(reader, state);
    int steps = 0;
    int failedSteps = 0;
    while (KeepGoing() && (options.count == 0 || steps < options.count)) {
        view.SetWaitLabel("next measurement in");
        if (steps > 0 && !view.Wait(options.intervalSeconds * 1000)) {
            break;
        }
        view.SetWaitLabel("measuring, done in");
        const MeasurementRecord record = cycle.Step(options.loadTimeSeconds * 1000, options.reference);
        if (record.failure == MeasurementFailure::Interrupted) {
            break;
        }
        ++steps;
        if (record.Succeeded()) {
            continue;
        }
        ++failedSteps;
        // Every later step would fail the same way.
        if (port.Gone()) {
            Report("measure: " + ReaderGoneText(port));
            break;
        }
        // As in the window, a failed step does not end the series unless nothing can follow it.
        Report(WithReason("measure: " + std::string(MeasurementFailureText(record.failure)), record.result));
        if (!CMeasurementCycle::SequenceGoesOn(record)) {
            break;
        }
    }
    cycle.SwitchRf(false);
    PrintStatistics(evaluation::Evaluate(view.Readings(), options.limits), view.Readings(),
                    cli::SeriesTime::Clock, options.json, "Statistics");
    if (!KeepGoing()) {
        const int of = options.count != 0 ? options.count : steps;
        Report("measure: stopped after " + std::to_string(steps) +
               (options.count != 0 ? " of " + std::to_string(options.count) : std::string()) +
               (of == 1 ? " measurement: " : " measurements: ") + platform::TakenStopRequest().what);
    }
    if (view.Unlogged() > 0) {
        Report("measure: " + std::to_string(view.Unlogged()) + " of " + std::to_string(view.Measurements()) +
               " measurements are missing from " + kMeasurementLogFileName);
    }
    return failedSteps > 0 || view.Unlogged() > 0 ? kExitFailed : kExitOk;
}

// The report of a results run or a reopened dump with the statistics of the tag's log.
int PrintResults(const CTagImage& tag, const std::string& report, const cli::Options& options) {
    int status = kExitOk;
    if (!options.reportPath.empty()) {
        const std::string error = WriteFileBytes(options.reportPath, report);
        if (!error.empty()) {
            Report("results: " + options.reportPath + " could not be written: " + error);
            status = kExitFailed;
        }
    }
    const TagLog log = CaptureTagLog(tag);
    const std::vector<evaluation::Reading> readings = evaluation::TagLogReadings(log, options.reference);
    const evaluation::Evaluation evaluation =
        evaluation::EvaluateTagLog(log, options.reference, options.limits);
    const cli::SeriesTime time =
        evaluation::LogHasMinutes(log) ? cli::SeriesTime::Minutes : cli::SeriesTime::Sample;
    if (options.json) {
        Print(cli::ResultsJson(tag, cli::EvaluationJson(evaluation, readings, time)));
    } else {
        Print(cli::ToUtf8(report, true) + "Log statistics:\n" +
              cli::EvaluationText(evaluation, readings, time));
    }
    return status;
}

int RunResults(CTagWorkflows& workflows, const CWorkflowState& state, const cli::Options& options) {
    const CMonitorResults::Outcome outcome = workflows.results.Run(options.dumpPath);
    if (!outcome.read) {
        Report(WithReason("results: " + outcome.failure, outcome.result));
        return kExitFailed;
    }
    int status = kExitOk;
    if (!outcome.dumpError.empty()) {
        Report("results: " + options.dumpPath + " could not be written: " + outcome.dumpError);
        status = kExitFailed;
    }
    const int printed = PrintResults(state, outcome.report, options);
    return status != kExitOk ? status : printed;
}

int RunFromDump(const cli::Options& options) {
    CTagImage tag;
    const ReopenedDump reopened = ReopenMemoryDump(options.fromDumpPath, tag);
    if (!reopened.error.empty()) {
        Report("results: " + reopened.error);
        return kExitFailed;
    }
    return PrintResults(tag, reopened.report, options);
}

// "read" and "write": tag memory words through the reader's bank operations.
int RunMemory(CReader& reader, CWorkflowState& state, const cli::Options& options) {
    const bool read = options.command == cli::Command::Read;
    const char* bank = cli::BankName(options.bank);
    const std::string upper = cli::Upper(bank);
    if (TraitsOf(reader).inventoryBeforeAccess) {
        const int32_t result = FindTag(reader, state);
        if (result != 0) {
            Report(WithReason(std::string(read ? "read" : "write") + ": Reading Inventory - Error", result));
            return kExitFailed;
        }
    }
    if (!read) {
        const std::string value = WordHex(static_cast<uint16_t>(options.value));
        const std::string word = upper + " word " + std::to_string(options.word);
        // A command word keeps nothing to read back: the reader's result is all there is to say.
        const bool command =
            options.bank == CTagImage::BANK_TID && options.word == CTagImage::TID_WORD_COMMAND;
        CheckedWrite written;
        if (command) {
            written.result = reader.WriteBank(options.bank, options.word, options.value);
        } else {
            written =
                WriteWordChecked(reader, options.bank, options.word, static_cast<uint16_t>(options.value));
        }
        if (written.found) {
            Report("write: " + word + " reads " + WordHex(*written.found) + " after " + value +
                   " was written: the tag did not keep it");
            return kExitFailed;
        }
        if (written.wrote && written.result != 0) {
            Report(WithReason("write: " + word + " could not be read back after " + value + " was written",
                              written.result));
            return kExitFailed;
        }
        if (written.result != 0) {
            Report(WithReason("write: Write " + upper + " Bank - Error", written.result));
            return kExitFailed;
        }
        Print(options.json
                  ? "{\"bank\": " + cli::JsonString(bank) + ", \"word\": " + std::to_string(options.word) +
                        ", \"value\": " + cli::JsonString(value) + "}\n"
                  : word + " = " + value + (command ? " sent as a command, not read back\n" : " written\n"));
        return kExitOk;
    }
    // The reader puts each word at its address, as into the tag image.
    std::vector<int32_t> words(static_cast<size_t>(options.word + options.count), 0);
    const int32_t result = reader.ReadBank(words.data(), options.bank, options.word, options.count);
    if (result != 0) {
        Report(WithReason("read: Read " + upper + " Bank - Error", result));
        return kExitFailed;
    }
    std::vector<uint16_t> values;
    for (size_t i = static_cast<size_t>(options.word); i < words.size(); ++i) {
        values.push_back(static_cast<uint16_t>(words[i]));
    }
    Print(options.json ? cli::MemoryWordsJson(bank, options.word, values)
                       : cli::MemoryWordsText(options.word, values));
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    platform::PrepareStandardStreams();
    const cli::Parsed parsed = cli::ParseCommandLine(platform::ProgramArguments(argc, argv));
    if (!parsed.options) {
        std::fprintf(stderr, "tagmeter-cli: %s (see tagmeter-cli --help)\n", parsed.error.c_str());
        return kExitUsage;
    }
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(cli::Usage().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("tagmeter-cli %s\n", PRODUCT_VERSION);
        return kExitOk;
    }
    // The reader opens COM ports by number only: COM1 becomes the path given.
    if (!options.portPath.empty() && !platform::UseDeviceAsCom1(options.portPath)) {
        std::fprintf(stderr, "tagmeter-cli: --port %s: this system names COM ports by number only\n",
                     options.portPath.c_str());
        return kExitUsage;
    }
    platform::CatchStopRequests();
    if (!options.fromDumpPath.empty()) {
        return RunFromDump(options);
    }

    // The rows asked for must have a place before the reader is asked for anything.
    if (!options.csvPath.empty()) {
        const std::string error = AppendFileLine(options.csvPath, cli::kCsvHeader, {});
        if (!error.empty()) {
            Report(options.csvPath + " cannot be appended to: " + error);
            return kExitFailed;
        }
    }

    CStderrConsole console;
    CReader reader(options.console ? &console : nullptr);
    CWorkflowState state;
    CCliView view(options.json, options.csvPath, options.limits);
    CTagWorkflows workflows(reader, state, view);

    int status = kExitFailed;
    if (Connect(reader, options)) {
        state.m_connected = true;
        const ReaderPort port = PortOf(reader);
        switch (options.command) {
        case cli::Command::Inventory:
            status = RunInventory(workflows, view, reader, options);
            break;
        case cli::Command::Configure:
            status = RunConfigure(workflows, view, options);
            break;
        case cli::Command::Measure:
            status = RunMeasure(workflows, view, reader, state, options, port);
            break;
        case cli::Command::Results:
            status = RunResults(workflows, state, options);
            break;
        case cli::Command::Read:
        case cli::Command::Write:
            status = RunMemory(reader, state, options);
            break;
        }
    }
    // A stop request says how the run ended, whatever the command made of it.
    const platform::StopRequest stop = platform::TakenStopRequest();
    return stop.exitStatus != 0 ? stop.exitStatus : status;
}
