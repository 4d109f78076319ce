// Handlers of the tag workflows until their code lands in workflows/.
#include "MainFrame.h"

void CMainFrame::OnInventory(wxCommandEvent&) {}
void CMainFrame::InventoryStep() {}
void CMainFrame::ClearInventoryDisplay() {}
void CMainFrame::OnReaderDefault(wxCommandEvent&) {}
void CMainFrame::OnConfigureTag(wxCommandEvent&) {}
void CMainFrame::OnRfOnOff(wxCommandEvent&) {}
void CMainFrame::OnStartMeasurement(wxCommandEvent&) {}
void CMainFrame::OnTimer(wxTimerEvent&) {}
void CMainFrame::MeasurementStep() {}
void CMainFrame::ScheduleNextMeasurement() {}
void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {}
void CMainFrame::OnPageChanged(wxFlatNotebookEvent&) {}
void CMainFrame::ClearTagImage() {}
