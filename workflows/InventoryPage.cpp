// "Tag Inventory" page: find the tag once or continuously, show its EPC and TID, reset the reader.
#include "MainFrame.h"
#include "WorkflowDisplay.h"

using namespace workflows;

namespace {
constexpr int kStepDelayMs = 100;
constexpr int kReaderResetPauseMs = 1000;
constexpr char kIconSearch[] = "ICO_INVENTORY_SEARCH";
constexpr char kIconFound[] = "ICO_INVENTORY_FOUND";
constexpr char kIconFail[] = "ICO_INVENTORY_FAIL";
} // namespace

void CMainFrame::OnInventory(wxCommandEvent&) {
    m_reader->RfOn();
    m_reader->TriggerOnWait();
    m_timerInventory->StartOnce(kStepDelayMs);
}

void CMainFrame::ClearInventoryDisplay() {
    ShowNow(this, m_textCtrlEpc, "");
    ShowIcon(m_bitmapEpc, kIconSearch);
    ShowNow(this, m_textCtrlTid, "");
    ShowIcon(m_bitmapTid, kIconSearch);
    m_gaugeInventory->SetValue(0);
    // Two units of progress: one for the EPC search, one for the TID.
    m_gaugeInventory->SetRange(2);
}

void CMainFrame::InventoryStep() {
    ClearInventoryDisplay();
    // Read again in each step, so the attempts follow the check box as it stands when the step
    // begins.
    m_reader->m_fewAttempts = m_checkBoxContinuousInventory->IsChecked();
    ShowNow(this, m_textCtrlEpc, "Searching...");

    m_reader->TriggerOff();
    const bool found = m_reader->Inventory(m_epcText) == 0;
    if (found) {
        ShowNow(this, m_textCtrlEpc, BufferText(m_epcText));
        ShowIcon(m_bitmapEpc, kIconFound);
    } else {
        ShowNow(this, m_textCtrlEpc, "Not Found");
        ShowIcon(m_bitmapEpc, kIconFail);
    }
    m_gaugeInventory->SetValue(1);

    // The TID is read only from a tag that has just answered. Without one its field stays empty
    // with the search icon, and the gauge still runs to its end.
    if (found) {
        ShowNow(this, m_textCtrlTid, "Searching...");
        if (m_reader->ReadTid(m_tidText) == 0) {
            SetText(m_textCtrlTid, BufferText(m_tidText));
            ShowIcon(m_bitmapTid, kIconFound);
        } else {
            SetText(m_textCtrlTid, "Not Found");
            ShowIcon(m_bitmapTid, kIconFail);
        }
    }
    m_gaugeInventory->SetValue(2);

    // The box is read a second time, after the reader calls, so clearing it during a step makes
    // this step the last. The timer is started once per step, when the work is done, which leaves
    // a pause of 100 ms before the next search and keeps steps from piling up.
    if (m_checkBoxContinuousInventory->IsChecked()) {
        m_timerInventory->StartOnce(kStepDelayMs);
    } else {
        m_reader->TriggerOff();
    }
}

void CMainFrame::OnReaderDefault(wxCommandEvent&) {
    ClearInventoryDisplay();
    ShowNow(this, m_textCtrlEpc, "Reader Reset...");
    // The Feig backend goes back to its defaults by a reset of the configuration in its EEPROM,
    // the others by a reader reset.
    if (m_reader->GetBackend() == CReader::BackendFeig) {
        m_reader->ResetConfigEeprom();
    } else {
        m_reader->ResetReader();
    }
    m_gaugeInventory->SetValue(1);
    Wait(kReaderResetPauseMs);
    ShowNow(this, m_textCtrlEpc, "Reader set to default status");
    m_gaugeInventory->SetValue(2);
}
