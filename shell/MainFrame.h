// The main window: owns the console and the reader object, shows the connection state, and runs the tag
// workflows of its three pages through the workflows it shares with the command-line tool.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "CReader.h"
#include "MeasurementLog.h"
#include "MeasurementLogFile.h"
#include "MonitorReport.h"
#include "Settings.h"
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

    CConsole* m_console;
    CReader* m_reader;
    wxTimer* m_timerInventory;
    wxTimer* m_timerMeasurement;
    std::unique_ptr<workflows::CTagWorkflows> m_workflows;
    // Every completed measurement of the session, in the folder the program started from.
    workflows::CMeasurementLogFile m_measurementLog{kMeasurementLogFileName};
    // The log the last results run listed, for its chart and "Save Log as CSV"; empty before one did.
    std::optional<TagLog> m_listedLog;
    // What the user chose last time and chooses now, kept in m_settingsPath.
    wxString m_settingsPath;
    RememberedSettings m_remembered;

    // Handlers and steps; public so that tests drive them as the events do.
    void OnClose(wxCloseEvent& event) override;
    void OnConnect(wxCommandEvent& event) override;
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

    // The workflows' view: the page controls.
    void ShowText(workflows::ViewField field, std::string_view text) override;
    void ShowIcon(workflows::ViewField field, workflows::TagIcon icon) override;
    void ShowProgress(int value, int range) override;
    void Repaint() override;
    bool Wait(int milliseconds) override;
    void ShowRfState(bool on) override;
    void ShowMeasurement(const workflows::MeasurementRecord& record) override;

private:
    // Switches the reader's field off and lets the window go.
    void Shutdown();
    // Reads the remembered settings and shows them in place of the defaults; problems go to the console.
    void RestoreRemembered();
    // Keeps what the window shows now and writes the settings file; a failure goes to the console.
    void SaveRemembered();
    // A line for the user about a file, in the console.
    void ConsoleLine(const std::string& text);
};
