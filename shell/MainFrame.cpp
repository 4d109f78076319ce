#include "MainFrame.h"

#include <algorithm>
#include <string>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "AboutDialog.h"
#include "ConnectDialog.h"
#include "Console.h"
#include "Cp1252.h"
#include "HistoryDialog.h"
#include "MeasurementFields.h"
#include "Product.h"
#include "ReaderConnection.h"
#include "Resources.h"
#include "SystemName.h"

namespace {

// The system's name, release and machine, without running a process.
wxString OsText() {
    return wxString::FromUTF8(platform::SystemName());
}

// Status field 1 while the worker runs a job, waits, or finishes one before the window closes.
const char kBusyText[] = "Working with the reader...";
const char kWaitText[] = "Waiting: %d s";
const char kClosingText[] = "Closing when the running step has ended...";

} // namespace

CMainFrame::CMainFrame(wxWindow* parent) : wxMainFrame(parent) {
    SetIcons(resources::AppIcons());
    SetTitle(cp1252::ToWx(PRODUCT_TITLE) + " " + cp1252::ToWx(PRODUCT_RELEASE));
    SetStatusBarPane(-1);
    m_osText = OsText();
    SetStatusText(m_osText, 1);

    m_guiCalls = std::make_unique<CGuiCalls>(*this);
    m_console = new CConsole(this, [this] { ShowConsole(false); });
    m_consoleSink = std::make_unique<CGuiConsoleSink>(*m_guiCalls, *m_console);
    m_reader = new CReader(m_consoleSink.get());
    m_worker = std::make_unique<CStepWorker>();
    // RF Off and closing reach the reader's own pauses (the 20 s switch-on of a reader without a trigger).
    m_reader->SetPause(
        [worker = m_worker.get()](std::chrono::milliseconds duration) { return worker->Wait(duration); });
    m_workerView =
        std::make_unique<CWorkerView>(*m_guiCalls, *this, *m_worker, m_measurementLog, *m_consoleSink,
                                      [this](int left, int total) { ShowWait(left, total); });
    m_workflows = std::make_unique<workflows::CTagWorkflows>(*m_reader, *this, *m_workerView);
    m_timerReaderPort = new wxTimer;
    m_timerReaderPort->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ReaderLost(); });

    char report[CReader::kTextSize] = {};
    const bool librariesOk = m_reader->CheckLibraryVersions(report);
    m_menuItemConnect->Enable(librariesOk);
    m_toolBar->EnableTool(ID_TOOL_CONNECT, librariesOk);
    if (!librariesOk) {
        // Start-up goes on whatever the answer: only connecting is ruled out for this run.
        wxMessageBox(cp1252::ToWx(report), "Check Library Versions", wxICON_ERROR | wxYES_NO, this);
    }

    SetConnected(false);
    m_connected = false;
    ShowConsole(false);

    m_buttonGetMonitorResults->Enable(true);

    m_timerInventory = new wxTimer(this, ID_TIMER_INVENTORY);
    m_timerMeasurement = new wxTimer(this, ID_TIMER_MEASUREMENT);

    m_buttonRfOnOff->SetLabel("RF On");
    m_rfOn = false;
    m_tagConfigured = false;
    m_buttonStartMeasurement->Enable(false);

    m_textCtrlInterval->ChangeValue(wxString::Format("%d", 30));
    m_textCtrlLoadTime->ChangeValue(wxString::Format("%d", 7));

    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);

    m_settingsPath = RememberedSettingsPath();
    RestoreRemembered();
}

void CMainFrame::RestoreRemembered() {
    std::vector<std::string> problems;
    m_remembered = LoadRememberedSettings(m_settingsPath, problems);
    for (const std::string& problem : problems) {
        ConsoleLine(problem);
    }
    if (m_remembered.continuous) {
        m_checkBoxContinuous->SetValue(*m_remembered.continuous);
    }
    if (m_remembered.intervalSeconds) {
        m_textCtrlInterval->ChangeValue(wxString::Format("%d", *m_remembered.intervalSeconds));
    }
    if (m_remembered.loadTimeSeconds) {
        m_textCtrlLoadTime->ChangeValue(wxString::Format("%d", *m_remembered.loadTimeSeconds));
    }
    for (const auto& [field, limit] : {std::pair{m_textCtrlLowerLimit, m_remembered.lowerLimit},
                                       std::pair{m_textCtrlUpperLimit, m_remembered.upperLimit}}) {
        if (limit) {
            field->ChangeValue(cp1252::ToWx(CelsiusText(*limit)));
        }
    }
    ShowEvaluations();
    if (m_remembered.windowSize) {
        m_sizedByOwner = true;
        SetSize(*m_remembered.windowSize);
        Centre(wxBOTH);
    }
    if (m_remembered.windowPosition) {
        Move(*m_remembered.windowPosition);
    }
}

void CMainFrame::SaveRemembered() {
    m_remembered.continuous = m_checkBoxContinuous->IsChecked();
    // Kept as the numbers the fields mean: an interval of 0 or less waits the default, as 0 does.
    m_remembered.intervalSeconds =
        std::max(0, SecondsFieldToMilliseconds(cp1252::FromWx(m_textCtrlInterval->GetValue())) / 1000);
    m_remembered.loadTimeSeconds =
        LoadTimeMilliseconds(cp1252::FromWx(m_textCtrlLoadTime->GetValue())) / 1000;
    m_remembered.lowerLimit = evaluation::ParseCelsius(cp1252::FromWx(m_textCtrlLowerLimit->GetValue()));
    m_remembered.upperLimit = evaluation::ParseCelsius(cp1252::FromWx(m_textCtrlUpperLimit->GetValue()));
    if (!IsIconized() && !IsMaximized()) {
        m_remembered.windowPosition = GetPosition();
        m_remembered.windowSize = GetSize();
    }
    const std::string error = SaveRememberedSettings(m_settingsPath, m_remembered);
    if (!error.empty()) {
        ConsoleLine("Settings file " + cp1252::FromWx(m_settingsPath) + " could not be written: " + error);
    }
}

void CMainFrame::ConsoleLine(const std::string& text) {
    m_consoleSink->AddText(text + "\n");
}

wxString CMainFrame::IdleStatusText() const {
    return m_noticeText.empty() ? m_osText : m_noticeText;
}

CMainFrame::~CMainFrame() {
    // Destroyed without closing (a step may still run): the step ends with its waits cut, its display is
    // dropped.
    m_worker->Finish();
    m_guiCalls->Discard();
    if (m_showingBusy) {
        wxEndBusyCursor();
    }
    m_workflows.reset();
    m_workerView.reset();
    delete m_reader; // disconnects and unloads the bus library, still logging to the console
    m_reader = nullptr;
    delete m_console;
    m_console = nullptr;
    Unbind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    delete m_timerInventory;
    delete m_timerMeasurement;
    delete m_timerReaderPort;
}

void CMainFrame::SetConnected(bool connected) {
    m_menuItemConnect->Check(connected);
    m_toolBar->ToggleTool(ID_TOOL_CONNECT, connected);
    m_toolBar->SetToolNormalBitmap(
        ID_TOOL_CONNECT, resources::Bundle(connected ? "ICO_CONNECT_ON" : "ICO_CONNECT_OFF", wxSize(32, 32)));
    char name[CReader::kTextSize] = {};
    m_reader->GetReaderName(name);
    SetStatusText(cp1252::ToWx(name), 0);
    SetEnabled(m_buttonReaderDefault, connected);
    SetEnabled(m_buttonInventory, connected);
    m_connected = connected;
    m_readerPort = connected ? workflows::PortOf(*m_reader) : workflows::ReaderPort{};
    if (connected) {
        m_readerLost = false;
        m_noticeText.clear();
    }
    if (m_readerPort.present) {
        m_timerReaderPort->Start(kReaderPortCheckMs);
    } else {
        m_timerReaderPort->Stop();
    }
}

void CMainFrame::ShowConsole(bool show) {
    m_menuItemConsole->Check(show);
    m_toolBar->ToggleTool(ID_TOOL_CONSOLE, show);
    m_toolBar->SetToolNormalBitmap(
        ID_TOOL_CONSOLE, resources::Bundle(show ? "ICO_CONSOLE_ON" : "ICO_CONSOLE_OFF", wxSize(32, 32)));
    m_console->Show(show);
}

void CMainFrame::OnConsole(wxCommandEvent& event) {
    ShowConsole(event.IsChecked());
}

void CMainFrame::OnTimeStamps(wxCommandEvent& event) {
    m_console->SetTimeStamps(event.IsChecked());
}

void CMainFrame::OnConnect(wxCommandEvent&) {
    if (m_reader->IsConnected()) {
        m_reader->Disconnect();
        SetConnected(false);
        return;
    }
    if (!m_noticeText.empty()) {
        m_noticeText.clear();
        SetStatusText(IdleStatusText(), 1);
    }
    CConnectDialog* dialog = new CConnectDialog(this, m_reader, &m_remembered);
    const int result = dialog->ShowModal();
    dialog->Destroy();
    SaveRemembered();
    if (result == wxID_OK) {
        workflows::FinishConnection(*m_reader);
        SetConnected(true);
    } else {
        SetConnected(false);
    }
}

void CMainFrame::OnAbout(wxCommandEvent&) {
    CAboutDialog* dialog = new CAboutDialog(this);
    dialog->ShowModal();
    dialog->Destroy();
}

void CMainFrame::OnHistory(wxCommandEvent&) {
    CHistoryDialog* dialog = new CHistoryDialog(this);
    dialog->ShowModal();
    dialog->Destroy();
}

void CMainFrame::Shutdown() {
    // No step may switch the field on again between here and the window's deferred destruction.
    m_timerInventory->Stop();
    m_timerMeasurement->Stop();
    m_timerReaderPort->Stop();
    m_worker->Finish(); // idle here, unless the close could not wait: then the running step ends first
    m_reader->TriggerOff();
    SaveRemembered();
    Destroy();
}

void CMainFrame::CloseAfterStep() {
    if (m_closing) {
        return;
    }
    m_closing = true;
    SaveRemembered(); // what the window shows now, before ending the series unticks "Continuous with"
    EndSeries();
    m_timerInventory->Stop();
    m_timerReaderPort->Stop();
    m_worker->RequestStop();
    SetStatusText(kClosingText, 1);
    RunOnWorker([this] { m_reader->TriggerOff(); },
                [this] {
                    m_worker->Finish();
                    Destroy();
                },
                JobKind::Closing);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // Once let go (the end of a session closes every window, this one again) nothing is left to do.
    if (wxPendingDelete.Member(this)) {
        return;
    }
    if (m_jobsPending > 0 && event.CanVeto()) {
        event.Veto();
        CloseAfterStep();
        return;
    }
    Shutdown();
}

void CMainFrame::OnExit(wxCommandEvent&) {
    CloseAsExit();
}

void CMainFrame::CloseAsExit() {
    if (m_closing || wxPendingDelete.Member(this)) {
        return;
    }
    if (m_jobsPending > 0) {
        CloseAfterStep();
        return;
    }
    Shutdown();
}

// ---- A reader that goes away ----

bool CMainFrame::ReaderLost() {
    if (!m_readerLost && !m_closing && m_connected && m_readerPort.Gone()) {
        ReaderGone();
    }
    return m_readerLost;
}

void CMainFrame::ReaderGone() {
    m_readerLost = true;
    m_timerReaderPort->Stop();
    const std::string text = workflows::ReaderGoneText(m_readerPort);
    ConsoleLine(text);
    m_noticeText = cp1252::ToWx(text);
    if (!m_showingBusy) {
        SetStatusText(IdleStatusText(), 1);
    }
    // A running step ends at its next safe point (the load time is cut, the stop command tried); no other
    // follows it.
    EndSeries();
    m_timerInventory->Stop();
    m_checkBoxContinuousInventory->SetValue(false);
    m_worker->RequestStop();
    RunOnWorker(
        [this] {
            m_reader->Disconnect();
            m_rfOn = false;
        },
        [this] {
            ShowRfState(false);
            SetEnabled(m_buttonStartMeasurement, false);
            SetConnected(false);
        });
}

// ---- The worker's jobs and the busy state ----

bool CMainFrame::Busy() const {
    return m_jobsPending > 0 || m_timerInventory->IsRunning();
}

void CMainFrame::RunOnWorker(std::function<void()> work, std::function<void()> done, JobKind kind) {
    ++m_jobsPending;
    if (kind == JobKind::Stoppable) {
        ++m_stoppablePending;
    }
    m_worker->Post([this, work = std::move(work), done = std::move(done), kind] {
        work();
        m_guiCalls->Post([this, done, kind] { JobDone(done, kind); });
    });
    UpdateBusy();
}

void CMainFrame::JobDone(const std::function<void()>& done, JobKind kind) {
    --m_jobsPending;
    if (kind == JobKind::Stoppable) {
        --m_stoppablePending;
    }
    // While closing only the closing job's own end counts: nothing else may start a step again.
    if (done && (!m_closing || kind == JobKind::Closing)) {
        done();
    }
    if (kind != JobKind::Closing) {
        UpdateBusy();
    }
}

void CMainFrame::RunInOrder(std::function<void()> work) {
    if (m_jobsPending == 0) {
        work();
    } else {
        RunOnWorker(std::move(work), {}, JobKind::Stoppable);
    }
}

void CMainFrame::UpdateBusy() {
    const bool busy = Busy();
    if (busy != m_showingBusy) {
        m_showingBusy = busy;
        if (busy) {
            wxBeginBusyCursor();
        } else {
            wxEndBusyCursor();
        }
        if (!m_closing) {
            SetStatusText(busy ? wxString(kBusyText) : IdleStatusText(), 1);
        }
    }
    std::vector<wxWindow*> held;
    if (busy) {
        held = {m_buttonInventory,        m_buttonReaderDefault,     m_buttonConfigureTag,
                m_buttonStartMeasurement, m_buttonGetMonitorResults, m_buttonSaveLog};
        // A measurement step or its pause alone leaves "RF Off" to the user: it ends the series.
        if (m_jobsPending > m_stoppablePending || m_timerInventory->IsRunning()) {
            held.push_back(m_buttonRfOnOff);
        }
    }
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (std::find(held.begin(), held.end(), it->control) == held.end()) {
            it->control->Enable(it->enabled);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (wxWindow* control : held) {
        const bool isHeld = std::any_of(m_held.begin(), m_held.end(),
                                        [control](const HeldControl& h) { return h.control == control; });
        if (!isHeld) {
            m_held.push_back({control, control->IsEnabled()});
            control->Disable();
        }
    }
    // The connect command would take the reader from under the worker.
    if (busy && !m_connectHeld) {
        m_connectHeld = m_menuItemConnect->IsEnabled();
        m_menuItemConnect->Enable(false);
        m_toolBar->EnableTool(ID_TOOL_CONNECT, false);
    } else if (!busy && m_connectHeld) {
        m_menuItemConnect->Enable(*m_connectHeld);
        m_toolBar->EnableTool(ID_TOOL_CONNECT, *m_connectHeld);
        m_connectHeld.reset();
    }
}

void CMainFrame::SetEnabled(wxWindow* control, bool enabled) {
    for (HeldControl& held : m_held) {
        if (held.control == control) {
            held.enabled = enabled;
            return;
        }
    }
    control->Enable(enabled);
}

void CMainFrame::ShowWait(int leftMs, int totalMs) {
    if (!m_showingBusy || m_closing) {
        return;
    }
    SetStatusText(totalMs == 0 ? wxString(kBusyText) : wxString::Format(kWaitText, (leftMs + 999) / 1000), 1);
}
