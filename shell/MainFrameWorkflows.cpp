// The main window's side of the tag workflows: thin handlers that run the shared workflows on the worker, arm
// the timers and keep the buttons when a step has ended, and the view that shows the workflows' texts in the
// page controls.
#include "Console.h"
#include "Cp1252.h"
#include "MainFrame.h"
#include "MeasurementFields.h"
#include "MeasurementLog.h"
#include "MonitorReport.h"
#include "Resources.h"
#include "SaveDialog.h"
#include "WorkflowSupport.h"

#include <memory>
#include <optional>

#include <wx/msgdlg.h>
#include <wx/utils.h>

using namespace workflows;

namespace {

constexpr int kPageInventory = 0;
constexpr int kPageMeasurement = 1;
constexpr int kPageResults = 2;

std::string TextOf(const wxTextCtrl* control) {
    return cp1252::FromWx(control->GetValue());
}

} // namespace

// ---- Inventory page ----

void CMainFrame::OnInventory(wxCommandEvent&) {
    RunOnWorker([this] { m_workflows->inventory.Start(); },
                [this] { m_timerInventory->StartOnce(CInventoryWorkflow::kStepDelayMs); });
}

void CMainFrame::ClearInventoryDisplay() {
    RunInOrder([this] { m_workflows->inventory.ClearDisplay(); });
}

void CMainFrame::InventoryStep() {
    const bool continuous = m_checkBoxContinuousInventory->IsChecked();
    // A continuous step leaves the trigger on: the step after it, already due, reads the box again and
    // switches the trigger off when the box was cleared meanwhile.
    RunOnWorker([this, continuous] { m_workflows->inventory.Step(continuous); },
                [this, continuous] {
                    if (ReaderLost() || !m_connected) {
                        return;
                    }
                    if (continuous || m_checkBoxContinuousInventory->IsChecked()) {
                        m_timerInventory->StartOnce(CInventoryWorkflow::kStepDelayMs);
                    }
                });
}

void CMainFrame::OnReaderDefault(wxCommandEvent&) {
    RunOnWorker([this] { m_workflows->inventory.ReaderDefault(); });
}

// ---- Measurement page ----

void CMainFrame::OnConfigureTag(wxCommandEvent&) {
    struct Outcome {
        bool configured = false;
        bool rfOn = false;
    };
    auto outcome = std::make_shared<Outcome>();
    RunOnWorker(
        [this, outcome] {
            outcome->configured = m_workflows->configuration.Run().configured;
            outcome->rfOn = m_rfOn;
        },
        [this, outcome] {
            if (!outcome->configured) {
                return;
            }
            SetEnabled(m_buttonStartMeasurement, outcome->rfOn);
            if (!outcome->rfOn) {
                m_checkBoxContinuous->SetValue(false);
            }
        });
}

void CMainFrame::SwitchRf(bool on, std::function<void()> after) {
    auto outcome = std::make_shared<CMeasurementCycle::RfSwitch>();
    RunOnWorker([this, on, outcome] { *outcome = m_workflows->measurement.SwitchRf(on).state; },
                [this, outcome, after = std::move(after)] {
                    switch (*outcome) {
                    case CMeasurementCycle::RfSwitch::SwitchedOn:
                        SetEnabled(m_buttonStartMeasurement, true);
                        break;
                    case CMeasurementCycle::RfSwitch::SwitchedOff:
                        EndSeries();
                        SetEnabled(m_buttonStartMeasurement, false);
                        break;
                    case CMeasurementCycle::RfSwitch::NotConnected:
                    case CMeasurementCycle::RfSwitch::Failed:
                        break;
                    }
                    if (after) {
                        after();
                    }
                });
}

void CMainFrame::OnRfOnOff(wxCommandEvent&) {
    const bool switchingOn = !m_rfOn;
    if (switchingOn && m_connected) {
        m_checkBoxContinuousInventory->SetValue(false);
    }
    if (!switchingOn && m_connected) {
        // A step that runs ends at its next safe point; none follows it.
        EndSeries();
        m_worker->RequestStop();
    }
    SwitchRf(switchingOn);
}

void CMainFrame::EndSeries() {
    ++m_series;
    m_timerMeasurement->Stop();
    m_checkBoxContinuous->SetValue(false);
}

void CMainFrame::OnStartMeasurement(wxCommandEvent&) {
    m_failedInRow = 0;
    m_timerMeasurement->StartOnce(CMeasurementCycle::kStepDelayMs);
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
    if (event.GetTimer().GetId() == ID_TIMER_INVENTORY) {
        InventoryStep();
    } else {
        MeasurementStep();
    }
}

void CMainFrame::MeasurementStep() {
    if (m_connected) {
        SetEnabled(m_buttonStartMeasurement, false);
    }
    const int loadTimeMs = LoadTimeMilliseconds(TextOf(m_textCtrlLoadTime));
    const std::optional<double> reference = Reference();
    auto record = std::make_shared<MeasurementRecord>();
    RunOnWorker([this, loadTimeMs, reference,
                 record] { *record = m_workflows->measurement.Step(loadTimeMs, reference); },
                [this, record, series = m_series] { MeasurementStepDone(*record, series); },
                JobKind::Stoppable);
}

void CMainFrame::MeasurementStepDone(const MeasurementRecord& record, unsigned series) {
    if (series != m_series || ReaderLost() || !CMeasurementCycle::SequenceGoesOn(record)) {
        return;
    }
    m_failedInRow = record.Succeeded() ? 0 : m_failedInRow + 1;
    if (m_checkBoxContinuous->IsChecked() && m_failedInRow >= kMaxFailedStepsInRow) {
        StopFailingSeries();
        return;
    }
    ScheduleNextMeasurement();
}

void CMainFrame::StopFailingSeries() {
    const std::string text =
        "Measurement series stopped: " + std::to_string(kMaxFailedStepsInRow) + " steps in a row failed";
    EndSeries();
    SwitchRf(false, [this, text] {
        ShowText(ViewField::MonitorStatus, text);
        ConsoleLine(text);
    });
}

void CMainFrame::ScheduleNextMeasurement() {
    if (m_checkBoxContinuous->IsChecked()) {
        m_timerMeasurement->StartOnce(IntervalMilliseconds(TextOf(m_textCtrlInterval)));
        return;
    }
    RunOnWorker([this] { m_workerView->Wait(CMeasurementCycle::kButtonPauseMs); },
                [this, series = m_series] {
                    if (series == m_series) {
                        SetEnabled(m_buttonStartMeasurement, true);
                    }
                },
                JobKind::Stoppable);
}

// ---- Results page ----

void CMainFrame::ClearTagImage() {
    RunInOrder([this] { m_workflows->results.ClearTagImage(); });
}

void CMainFrame::OnPageChanged(wxBookCtrlEvent& event) {
    // The page's fields have their whole height once it shows.
    CallAfter([this] {
        if (!m_sizedByOwner) {
            FitHeightToPages();
        }
    });
    if (event.GetSelection() == kPageInventory) {
        ClearInventoryDisplay();
    } else if (event.GetSelection() == kPageMeasurement) {
        ClearTagImage();
    }
}

void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {
    m_listedLog.reset();
    SetEnabled(m_buttonSaveLog, false);
    m_chartLog->Clear();
    ShowEvaluations();
    auto listed = std::make_shared<std::optional<TagLog>>();
    RunOnWorker(
        [this, listed] {
            if (m_workflows->results.Run(kMemoryDumpFileName).read) {
                *listed = CaptureTagLog(*this);
                if (m_logStart) {
                    TimeLogSamples(**listed, m_logCounter, *m_logStart);
                }
            }
        },
        [this, listed] {
            if (!*listed) {
                return;
            }
            m_listedLog = std::move(*listed);
            m_chartLog->SetSeries(chart::SeriesOfTagLog(*m_listedLog));
            SetEnabled(m_buttonSaveLog, true);
            ShowEvaluations();
        });
}

void CMainFrame::OnOpenDump(wxCommandEvent&) {
    const std::string path =
        ChooseFileToOpen(this, "Open Memory Dump", "Memory dumps (*.txt)|*.txt|All files (*)|*");
    if (path.empty()) {
        return;
    }
    // Read into an image of its own: a file that is no whole dump leaves the window as it was.
    auto image = std::make_shared<CTagImage>();
    ReopenedDump reopened = ReopenMemoryDump(path, *image);
    if (!reopened.error.empty()) {
        ConsoleLine(reopened.error);
        wxMessageBox(cp1252::ToWx(reopened.error), "Open Memory Dump", wxOK | wxICON_ERROR, this);
        return;
    }
    // The tag image is the worker's: it takes the dump's words after what runs there.
    RunInOrder([this, image] { static_cast<CTagImage&>(*this) = *image; });
    m_notebook->SetSelection(kPageResults);
    ShowText(ViewField::Results, reopened.report);
    m_listedLog = std::move(reopened.log);
    m_chartLog->SetSeries(chart::SeriesOfTagLog(*m_listedLog));
    SetEnabled(m_buttonSaveLog, true);
    ShowEvaluations();
}

void CMainFrame::OnSaveLog(wxCommandEvent&) {
    if (m_listedLog) {
        const evaluation::Evaluation evaluation =
            evaluation::EvaluateTagLog(*m_listedLog, Reference(), Limits());
        SaveThroughDialog(
            this, "Save Log as CSV", "TagLog.csv", "CSV files (*.csv)|*.csv|All files (*)|*",
            BuildTagLogCsv(*m_listedLog, evaluation::EvaluationLines(
                                             evaluation, evaluation::LogTimeText(*m_listedLog), "degC")),
            *m_consoleSink);
    }
}

// ---- Statistics, reference and limits ----

std::optional<double> CMainFrame::Reference() const {
    return evaluation::ParseCelsius(TextOf(m_textCtrlReference));
}

std::optional<evaluation::Limits> CMainFrame::Limits() const {
    return evaluation::ParseLimits(TextOf(m_textCtrlLowerLimit) + ":" + TextOf(m_textCtrlUpperLimit));
}

namespace {

std::string ClockTimeText(double time) {
    const std::tm local = LocalTime(static_cast<std::time_t>(time));
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%d.%m. %H:%M:%S", &local));
}

// What a field that holds no temperature leaves out, as a line of the statistics; empty when it is fine.
std::string FieldProblems(const std::string& reference, const std::string& low, const std::string& high) {
    std::string problems;
    if (!reference.empty() && !evaluation::ParseCelsius(reference)) {
        problems += "\nReference \"" + reference + "\" is no temperature";
    }
    if (low.empty() != high.empty()) {
        problems += "\nLimits: give both";
    } else if (!low.empty() && !evaluation::ParseLimits(low + ":" + high)) {
        problems += "\nLimits: the lower must lie below the upper";
    }
    return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

} // namespace

void CMainFrame::OnEvaluationChanged(wxCommandEvent&) {
    ShowEvaluations();
}

void CMainFrame::ShowEvaluations() {
    const std::optional<evaluation::Limits> limits = Limits();
    const std::string problems = FieldProblems(TextOf(m_textCtrlReference), TextOf(m_textCtrlLowerLimit),
                                               TextOf(m_textCtrlUpperLimit));
    // The session's errors were taken with the reference of each measurement; the log's with the one now.
    const std::string session =
        "Measurements\n" +
        Joined(evaluation::EvaluationLines(evaluation::Evaluate(m_sessionReadings, limits), ClockTimeText));
    m_staticTextMeasurementStatistics->SetLabel(cp1252::ToWx(session + problems));
    std::string log;
    if (m_listedLog) {
        log =
            "Tag log\n" +
            Joined(evaluation::EvaluationLines(evaluation::EvaluateTagLog(*m_listedLog, Reference(), limits),
                                               evaluation::LogTimeText(*m_listedLog)));
    }
    m_staticTextLogStatistics->SetLabel(cp1252::ToWx(log));
    m_chartMeasurements->SetLimits(limits);
    m_chartLog->SetLimits(limits);
    m_panelMeasurement->Layout();
    m_panelResults->Layout();
}

// ---- The workflows' view ----

void CMainFrame::ShowText(ViewField field, std::string_view text) {
    wxTextCtrl* const controls[] = {m_textCtrlEpc,           m_textCtrlTid,
                                    m_textCtrlMonitorStatus, m_textCtrlMeasurementTime,
                                    m_textCtrlTemperature,   m_textCtrlResults};
    controls[static_cast<int>(field)]->SetValue(cp1252::ToWx(text));
}

void CMainFrame::ShowIcon(ViewField field, TagIcon icon) {
    const char* const names[] = {"ICO_INVENTORY_SEARCH", "ICO_INVENTORY_FOUND", "ICO_INVENTORY_FAIL"};
    wxStaticBitmap* bitmap = field == ViewField::Tid ? m_bitmapTid : m_bitmapEpc;
    bitmap->SetBitmap(resources::Bundle(names[static_cast<int>(icon)], wxSize(32, 32)));
}

void CMainFrame::ShowProgress(int value, int range) {
    m_gaugeInventory->SetValue(value);
    m_gaugeInventory->SetRange(range);
}

void CMainFrame::Repaint() {
    Update();
}

bool CMainFrame::Wait(int milliseconds) {
    // Only the worker waits (through m_workerView); a wait on the GUI thread would block the window.
    if (milliseconds > 0) {
        wxMilliSleep(static_cast<unsigned long>(milliseconds));
    }
    return true;
}

void CMainFrame::ShowRfState(bool on) {
    m_buttonRfOnOff->SetLabel(on ? "RF Off" : "RF On");
}

void CMainFrame::ShowMeasurement(const MeasurementRecord& record) {
    // The step has shown its texts already and the worker has logged it; what is left is the chart.
    if (record.Succeeded() && record.celsius) {
        m_chartMeasurements->Add({static_cast<double>(record.time), *record.celsius});
        m_sessionReadings.push_back({static_cast<double>(record.time), *record.celsius, record.Error()});
        ShowEvaluations();
    }
}
