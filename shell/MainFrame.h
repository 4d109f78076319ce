// The main window: owns the console and the reader object, shows the connection state, and runs the tag
// workflows of its three pages through the workflows it shares with the command-line tool. The reader's
// operations and the workflow steps run on one worker thread, one after the other; the window stays
// responsive, shows that a step runs and holds the controls that would start another operation meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "CReader.h"
#include "GuiCalls.h"
#include "MeasurementLog.h"
#include "MeasurementLogFile.h"
#include "MonitorReport.h"
#include "ReaderConnection.h"
#include "SensorEvaluation.h"
#include "Settings.h"
#include "StepWorker.h"
#include "WorkerView.h"
#include "WorkflowState.h"
#include "WorkflowView.h"
#include "Workflows.h"
#include "wxMainFrame.h"

class CConsole;

enum {
    ID_TIMER_INVENTORY = 1,
    ID_TIMER_MEASUREMENT = 2,
};

class CMainFrame : public wxMainFrame, public CWorkflowState, public workflows::CWorkflowView {
public:
    explicit CMainFrame(wxWindow* parent);
    ~CMainFrame() override;

    // Shows the connection state on the menu, tool 1000, status field 0 and the inventory page buttons.
    void SetConnected(bool connected);
    // Shows or hides the console and shows that state on the menu and tool 1001.
    void ShowConsole(bool show);
    // Whether an operation runs or waits on the worker (a continuous inventory also between its steps).
    bool Busy() const;
    // Closes the window as File > Exit does: a running step ends at its next safe point with the tag stopped,
    // the field is switched off and the settings are kept, then the window goes. Nothing when it is closing.
    void CloseAsExit();

    // A continuous measurement whose steps fail this often in a row stops, with the field off.
    static constexpr int kMaxFailedStepsInRow = 3;

    // What the worker shows reaches the window through these calls, in order.
    std::unique_ptr<CGuiCalls> m_guiCalls;
    CConsole* m_console;
    // The reader's console lines, from the worker or the GUI thread, to m_console in order.
    std::unique_ptr<CGuiConsoleSink> m_consoleSink;
    CReader* m_reader;
    wxTimer* m_timerInventory;
    wxTimer* m_timerMeasurement;
    // Looks every kReaderPortCheckMs whether the connected reader's device is still there.
    wxTimer* m_timerReaderPort;
    static constexpr int kReaderPortCheckMs = 1000;
    // Every completed measurement of the session, in the folder the program started from.
    workflows::CMeasurementLogFile m_measurementLog{kMeasurementLogFileName};
    std::unique_ptr<CStepWorker> m_worker;
    std::unique_ptr<CWorkerView> m_workerView;
    std::unique_ptr<workflows::CTagWorkflows> m_workflows;
    // The log the last results run listed (or the memory dump opened last holds), for its chart, its
    // statistics and "Save Log as CSV"; empty before one did.
    std::optional<TagLog> m_listedLog;
    // The temperatures of the session's measurements, with their errors against the reference given then.
    std::vector<evaluation::Reading> m_sessionReadings;

    // The reference and the limits as the measurement page's fields give them; empty when a field is empty or
    // holds no temperature (the statistics say so).
    std::optional<double> Reference() const;
    std::optional<evaluation::Limits> Limits() const;
    // Shows the statistics beside both charts and the limits in them.
    void ShowEvaluations();
    // What the user chose last time and chooses now, kept in m_settingsPath.
    wxString m_settingsPath;
    RememberedSettings m_remembered;

    // Handlers and steps; public so that tests drive them as the events do.
    void OnClose(wxCloseEvent& event) override;
    void OnConnect(wxCommandEvent& event) override;
    void OnOpenDump(wxCommandEvent& event) override;
    void OnEvaluationChanged(wxCommandEvent& event) override;
    void OnExit(wxCommandEvent& event) override;
    void OnConsole(wxCommandEvent& event) override;
    void OnHistory(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event) override;
    void OnPageChanged(wxBookCtrlEvent& event) override;
    void OnInventory(wxCommandEvent& event) override;
    void OnReaderDefault(wxCommandEvent& event) override;
    void OnConfigureTag(wxCommandEvent& event) override;
    void OnRfOnOff(wxCommandEvent& event) override;
    void OnStartMeasurement(wxCommandEvent& event) override;
    void OnGetMonitorResults(wxCommandEvent& event) override;
    void OnTimeStamps(wxCommandEvent& event) override;
    void OnSaveLog(wxCommandEvent& event) override;
    virtual void OnTimer(wxTimerEvent& event);

    // Tag workflows: inventory page, measurement cycle, results.
    void InventoryStep();
    void ClearInventoryDisplay();
    void MeasurementStep();
    void ScheduleNextMeasurement();
    void ClearTagImage();

    // The workflows' view on the GUI thread: the page controls. The worker reaches it through m_workerView.
    void ShowText(workflows::ViewField field, std::string_view text) override;
    void ShowIcon(workflows::ViewField field, workflows::TagIcon icon) override;
    void ShowProgress(int value, int range) override;
    void Repaint() override;
    bool Wait(int milliseconds) override;
    void ShowRfState(bool on) override;
    // The worker's view keeps the rows (CWorkerView): the window itself has none to keep.
    void KeepMeasurement(const workflows::MeasurementRecord&) override {}
    void ShowMeasurement(const workflows::MeasurementRecord& record) override;

private:
    // How a job on the worker relates to the RF switch: a measurement step or its pause lets "RF Off" end it;
    // every other job holds the switch too. The job that closes the window runs whatever came before it.
    enum class JobKind { Exclusive, Stoppable, Closing };
    // Runs `work` on the worker after the jobs before it; `done` follows on the GUI thread once it has ended.
    void RunOnWorker(std::function<void()> work, std::function<void()> done = {},
                     JobKind kind = JobKind::Exclusive);
    void JobDone(const std::function<void()>& done, JobKind kind);
    // Runs `work` at once when the worker is idle, else as a job after the running ones (it touches what
    // they touch).
    void RunInOrder(std::function<void()> work);
    // Holds the controls that would start a conflicting operation while Busy, gives them back afterwards, and
    // shows the busy state (cursor, status field 1).
    void UpdateBusy();
    // Enables or disables a control as the workflow wants it; a held control gets that state when released.
    void SetEnabled(wxWindow* control, bool enabled);
    // The countdown of a prescribed wait in status field 1; total 0 when the wait has ended.
    void ShowWait(int leftMs, int totalMs);

    // Measurement series: what follows a step, and the end of a series by "RF Off", by failures or closing.
    void MeasurementStepDone(const workflows::MeasurementRecord& record, unsigned series);
    void EndSeries();
    void StopFailingSeries();
    void SwitchRf(bool on, std::function<void()> after = {});

    // Switches the reader's field off and lets the window go; with the worker idle.
    void Shutdown();
    // Closing while a step runs: the step is cut at its next safe point, the field switched off, then the
    // window goes.
    void CloseAfterStep();
    // Reads the remembered settings and shows them in place of the defaults; problems go to the console.
    void RestoreRemembered();
    // Keeps what the window shows now and writes the settings file; a failure goes to the console.
    void SaveRemembered();
    // A line for the user about a file, in the console.
    void ConsoleLine(const std::string& text);
    // Status field 1 while nothing runs: what the window last had to say, else the system's name.
    wxString IdleStatusText() const;

    // The connected reader's device went away (an adapter pulled, a simulated reader ended): said once, a
    // running series or continuous inventory ends, the reader is disconnected and the window shows none.
    // ReaderLost also finds it out; true once it has.
    bool ReaderLost();
    void ReaderGone();

    struct HeldControl {
        wxWindow* control;
        bool enabled; // the state it gets back
    };
    std::vector<HeldControl> m_held;
    std::optional<bool> m_connectHeld; // the connect command's state while held
    int m_jobsPending = 0;             // posted, their `done` not yet run
    int m_stoppablePending = 0;
    bool m_showingBusy = false;
    bool m_closing = false;
    // Changes when a measurement series is ended: the steps of an older one schedule nothing.
    unsigned m_series = 0;
    int m_failedInRow = 0;              // measurement steps that failed since the last one that did not
    wxString m_osText;                  // status field 1 while nothing runs
    wxString m_noticeText;              // in its place until the next connection, when not empty
    workflows::ReaderPort m_readerPort; // of the connected reader
    bool m_readerLost = false;          // its device went away since it was connected
};
