// tagmeter-cli: finds the reader as the connect dialog does and runs one tag workflow of the window on it,
// printing what the window would show.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "CReader.h"
#include "CliOptions.h"
#include "CliText.h"
#include "ComPorts.h"
#include "FileBytes.h"
#include "MeasurementLog.h"
#include "MeasurementLogFile.h"
#include "MonitorReport.h"
#include "ReaderConnection.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

using namespace workflows;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kWaitSliceMs = 50;

std::atomic<bool> g_stopRequested{false};

bool KeepGoing() {
    return !g_stopRequested;
}

// Ctrl-C and SIGTERM end a run at the next safe point, after which the field is switched off; a second one
// ends the program at once. The signals are taken by a thread of their own, so that no reader exchange of the
// main thread is cut short by an interrupted system call.
void CatchStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) == 0) {
            if (g_stopRequested.exchange(true)) {
                std::_Exit(128 + signal);
            }
        }
    }).detach();
}

// A failure on standard error: "tagmeter-cli: measure: Start Monitor - Error (no reply)".
void Report(const std::string& text) {
    std::fprintf(stderr, "tagmeter-cli: %s\n", cli::ToUtf8(text).c_str());
}

std::string WithReason(const std::string& text, int32_t result) {
    if (result == 0) {
        return text;
    }
    const char* reason = reader::ReaderResultText(result);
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

// The workflows' view on the command line: it keeps the texts the window would show, waits interruptibly and
// prints each measurement, adding it to the measurement log as the window does.
class CCliView : public CWorkflowView {
public:
    CCliView(bool json, std::FILE* csv) : m_json(json), m_csv(csv), m_log(kMeasurementLogFileName) {}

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

    bool Wait(int milliseconds) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (KeepGoing() && std::chrono::steady_clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kWaitSliceMs)));
        }
        return KeepGoing();
    }

    void ShowMeasurement(const MeasurementRecord& record) override {
        if (!record.Succeeded()) {
            return;
        }
        ++m_measurements;
        const std::string row = m_json ? cli::MeasurementJson(record) : cli::MeasurementText(record);
        std::printf("%s\n", row.c_str());
        std::fflush(stdout);
        if (m_csv != nullptr) {
            std::fprintf(m_csv, "%s\n", cli::MeasurementCsv(record).c_str());
            std::fflush(m_csv);
        }
        const CMeasurementLogFile::Outcome logged = m_log.Append(record);
        if (!logged.written) {
            ++m_unlogged;
        }
        if (!logged.notice.empty()) {
            Report("measure: " + logged.notice);
        }
    }

private:
    bool m_json;
    std::FILE* m_csv;
    CMeasurementLogFile m_log;
    std::string m_texts[6];
    int m_measurements = 0;
    int m_unlogged = 0;
};

// Opens the CSV file for appending; a new or empty file gets the header line first.
std::FILE* OpenCsv(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && info.st_size == 0) {
        std::fprintf(file, "%s\n", cli::kCsvHeader);
        std::fflush(file);
    }
    return file;
}

// Finds the reader as the connect dialog does (or on the one port given) and finishes the connection.
bool Connect(CReader& reader, const cli::Options& options) {
    reader.m_deviceAddress = options.deviceAddress;
    reader.m_pcAddress = options.pcAddress;
    reader.SelectScan(FindBackendNamed(options.reader.c_str())->number);
    const bool found = options.port > 0 ? reader.ScanCom(options.port) : ScanAllPorts(reader, KeepGoing);
    if (!found) {
        std::string where = "on any port";
        if (options.port > 0) {
            const std::string path = platform::ComPortDevice(options.port);
            where = "on COM" + std::to_string(options.port) +
                    (path.empty() ? " (no such port)" : " (" + path + ")");
        }
        Report("no " + options.reader + " reader answered " + where);
        return false;
    }
    FinishConnection(reader);
    return true;
}

int RunInventory(CTagWorkflows& workflows, CCliView& view, const cli::Options& options) {
    workflows.inventory.Start();
    view.Wait(CInventoryWorkflow::kStepDelayMs);
    const CInventoryWorkflow::Outcome outcome = workflows.inventory.Step(false);
    const std::string epc = cli::ToUtf8(view.Text(ViewField::Epc));
    const std::string tid = cli::ToUtf8(view.Text(ViewField::Tid));
    if (options.json) {
        std::printf("{\"epc\": %s, \"tid\": %s}\n", outcome.found ? cli::JsonString(epc).c_str() : "null",
                    outcome.tidRead ? cli::JsonString(tid).c_str() : "null");
    } else {
        std::printf("EPC: %s\nTID: %s\n", epc.c_str(), tid.c_str());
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
        std::printf("{\"configured\": %s, \"status\": %s}\n", outcome.configured ? "true" : "false",
                    cli::JsonString(status).c_str());
    } else {
        std::printf("%s\n", status.c_str());
    }
    if (!outcome.configured) {
        Report(WithReason("configure: " + view.Text(ViewField::MonitorStatus), outcome.result));
        return kExitFailed;
    }
    return kExitOk;
}

int RunMeasure(CTagWorkflows& workflows, CCliView& view, const cli::Options& options) {
    CMeasurementCycle& cycle = workflows.measurement;
    const CMeasurementCycle::RfOutcome rf = cycle.SwitchRf(true);
    if (rf.state != CMeasurementCycle::RfSwitch::SwitchedOn) {
        Report(WithReason("measure: " + view.Text(ViewField::MonitorStatus), rf.result));
        cycle.SwitchRf(false);
        return kExitFailed;
    }
    int steps = 0;
    int failedSteps = 0;
    while (KeepGoing() && (options.count == 0 || steps < options.count)) {
        if (steps > 0 && !view.Wait(options.intervalSeconds * 1000)) {
            break;
        }
        const MeasurementRecord record = cycle.Step(options.loadTimeSeconds * 1000);
        if (record.failure == MeasurementFailure::Interrupted) {
            break;
        }
        ++steps;
        if (!record.Succeeded()) {
            // As in the window, a failed step does not end the series unless nothing can follow it.
            Report(
                WithReason("measure: " + std::string(MeasurementFailureText(record.failure)), record.result));
            ++failedSteps;
            if (!CMeasurementCycle::SequenceGoesOn(record)) {
                break;
            }
        }
    }
    cycle.SwitchRf(false);
    if (!KeepGoing() && options.count != 0 && steps < options.count) {
        Report("measure: stopped after " + std::to_string(steps) + " of " + std::to_string(options.count) +
               " measurements");
    }
    if (view.Unlogged() > 0) {
        Report("measure: " + std::to_string(view.Unlogged()) + " of " + std::to_string(view.Measurements()) +
               " measurements are missing from " + kMeasurementLogFileName);
    }
    return failedSteps > 0 || view.Unlogged() > 0 ? kExitFailed : kExitOk;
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
    if (!options.reportPath.empty()) {
        const std::string error = WriteFileBytes(options.reportPath, outcome.report);
        if (!error.empty()) {
            Report("results: " + options.reportPath + " could not be written: " + error);
            status = kExitFailed;
        }
    }
    const std::string shown = options.json ? cli::ResultsJson(state) : cli::ToUtf8(outcome.report, true);
    std::fputs(shown.c_str(), stdout);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const cli::Parsed parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "tagmeter-cli: %s (see tagmeter-cli --help)\n", parsed.error.c_str());
        return kExitUsage;
    }
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(cli::kUsage, stdout);
        return kExitOk;
    }
    // The reader opens COM ports by number only: COM1 becomes the path given.
    if (!options.portPath.empty()) {
        setenv("TAGMETER_COM_PORTS", options.portPath.c_str(), 1);
    }
    CatchStopSignals();

    std::FILE* csv = nullptr;
    if (!options.csvPath.empty()) {
        csv = OpenCsv(options.csvPath);
        if (csv == nullptr) {
            Report(options.csvPath + " cannot be appended to: " + std::strerror(errno));
            return kExitFailed;
        }
    }

    CStderrConsole console;
    CReader reader(options.console ? &console : nullptr);
    CWorkflowState state;
    CCliView view(options.json, csv);
    CTagWorkflows workflows(reader, state, view);

    int status = kExitFailed;
    if (Connect(reader, options)) {
        state.m_connected = true;
        switch (options.command) {
        case cli::Command::Inventory:
            status = RunInventory(workflows, view, options);
            break;
        case cli::Command::Configure:
            status = RunConfigure(workflows, view, options);
            break;
        case cli::Command::Measure:
            status = RunMeasure(workflows, view, options);
            break;
        case cli::Command::Results:
            status = RunResults(workflows, state, options);
            break;
        }
    }
    if (csv != nullptr) {
        std::fclose(csv);
    }
    return status;
}
