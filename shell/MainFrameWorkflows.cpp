// The main window's side of the tag workflows: thin handlers that run the shared workflows, arm the timers
// and keep the buttons, and the view that shows the workflows' texts in the page controls.
#include "Console.h"
#include "Cp1252.h"
#include "MainFrame.h"
#include "MeasurementFields.h"
#include "MeasurementLog.h"
#include "MonitorReport.h"
#include "Resources.h"
#include "SaveDialog.h"

#include <wx/utils.h>

using namespace workflows;

namespace {

constexpr int kPageInventory = 0;
constexpr int kPageMeasurement = 1;

std::string TextOf(const wxTextCtrl* control) {
    return cp1252::FromWx(control->GetValue());
}

} // namespace

// ---- Inventory page ----

void CMainFrame::OnInventory(wxCommandEvent&) {
    m_workflows->inventory.Start();
    m_timerInventory->StartOnce(CInventoryWorkflow::kStepDelayMs);
}

void CMainFrame::ClearInventoryDisplay() {
    m_workflows->inventory.ClearDisplay();
}

void CMainFrame::InventoryStep() {
    m_workflows->inventory.Step(m_checkBoxContinuousInventory->IsChecked());
    if (m_checkBoxContinuousInventory->IsChecked()) {
        m_timerInventory->StartOnce(CInventoryWorkflow::kStepDelayMs);
    }
}

void CMainFrame::OnReaderDefault(wxCommandEvent&) {
    m_workflows->inventory.ReaderDefault();
}

// ---- Measurement page ----

void CMainFrame::OnConfigureTag(wxCommandEvent&) {
    if (!m_workflows->configuration.Run().configured) {
        return;
    }
    if (m_rfOn) {
        m_buttonStartMeasurement->Enable();
    } else {
        m_buttonStartMeasurement->Disable();
        m_checkBoxContinuous->SetValue(false);
    }
}

void CMainFrame::OnRfOnOff(wxCommandEvent&) {
    const bool switchingOn = !m_rfOn;
    if (switchingOn && m_connected) {
        m_checkBoxContinuousInventory->SetValue(false);
    }
    switch (m_workflows->measurement.SwitchRf(switchingOn).state) {
    case CMeasurementCycle::RfSwitch::SwitchedOn:
        m_buttonStartMeasurement->Enable();
        break;
    case CMeasurementCycle::RfSwitch::SwitchedOff:
        // A step already scheduled would switch the field on again behind the user's back.
        m_timerMeasurement->Stop();
        m_buttonStartMeasurement->Disable();
        m_checkBoxContinuous->SetValue(false);
        break;
    case CMeasurementCycle::RfSwitch::NotConnected:
    case CMeasurementCycle::RfSwitch::Failed:
        break;
    }
}

void CMainFrame::OnStartMeasurement(wxCommandEvent&) {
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
        m_buttonStartMeasurement->Disable();
    }
    const MeasurementRecord record =
        m_workflows->measurement.Step(LoadTimeMilliseconds(TextOf(m_textCtrlLoadTime)));
    if (CMeasurementCycle::SequenceGoesOn(record)) {
        ScheduleNextMeasurement();
    }
}

void CMainFrame::ScheduleNextMeasurement() {
    if (m_checkBoxContinuous->IsChecked()) {
        m_timerMeasurement->StartOnce(IntervalMilliseconds(TextOf(m_textCtrlInterval)));
        return;
    }
    Wait(CMeasurementCycle::kButtonPauseMs);
    m_buttonStartMeasurement->Enable();
}

// ---- Results page ----

void CMainFrame::ClearTagImage() {
    m_workflows->results.ClearTagImage();
}

void CMainFrame::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetSelection() == kPageInventory) {
        ClearInventoryDisplay();
    } else if (event.GetSelection() == kPageMeasurement) {
        ClearTagImage();
    }
}

void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {
    m_listedLog.reset();
    m_buttonSaveLog->Disable();
    m_chartLog->Clear();
    if (!m_workflows->results.Run(kMemoryDumpFileName).read) {
        return;
    }
    m_listedLog = CaptureTagLog(*this);
    m_chartLog->SetSeries(chart::SeriesOfTagLog(*m_listedLog));
    m_buttonSaveLog->Enable();
}

void CMainFrame::OnSaveLog(wxCommandEvent&) {
    if (m_listedLog) {
        SaveThroughDialog(this, "Save Log as CSV", "TagLog.csv", "CSV files (*.csv)|*.csv|All files (*)|*",
                          BuildTagLogCsv(*m_listedLog), *m_console);
    }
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
    // The window blocks, as the reader's own waits do.
    if (milliseconds > 0) {
        wxMilliSleep(static_cast<unsigned long>(milliseconds));
    }
    return true;
}

void CMainFrame::ShowRfState(bool on) {
    m_buttonRfOnOff->SetLabel(on ? "RF Off" : "RF On");
}

void CMainFrame::ShowMeasurement(const MeasurementRecord& record) {
    // The step has shown its texts already; what is left is the chart and the log.
    if (!record.Succeeded()) {
        return;
    }
    if (record.celsius) {
        m_chartMeasurements->Add({static_cast<double>(record.time), *record.celsius});
    }
    const CMeasurementLogFile::Outcome logged = m_measurementLog.Append(record);
    if (!logged.notice.empty()) {
        ShowText(ViewField::MonitorStatus, logged.notice);
        ConsoleLine(logged.notice);
        Repaint();
    }
}
