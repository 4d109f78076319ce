// "Configure Tag": write the tag's log configuration into its TID bank and read it back.
#include "MainFrame.h"
#include "WorkflowDisplay.h"

using namespace workflows;

namespace {
constexpr int kPresencePasses = 20;
constexpr int kPresencePauseMs = 10;
} // namespace

void CMainFrame::OnConfigureTag(wxCommandEvent&) {
    if (!m_connected) {
        ShowNow(this, m_textCtrlMonitorStatus, "No Reader connected");
        return;
    }
    ShowNow(this, m_textCtrlMonitorStatus, "");
    ShowNow(this, m_textCtrlTemperature, "");
    ShowNow(this, m_textCtrlMeasurementTime, "");

    m_reader->RfOn();
    const int backend = m_reader->GetBackend();
    if (backend == CReader::BackendCaen && m_reader->Inventory(m_epcText) != 0) {
        ShowNow(this, m_textCtrlMonitorStatus, "Reading Inventory - Error");
        return;
    }

    // The tag must answer two inventories in a row; a tag that does not is configured all the same.
    for (int pass = 0; pass < kPresencePasses; ++pass) {
        if (m_reader->Inventory(m_epcText) >= 0 && m_reader->Inventory(m_epcText) >= 0) {
            if (m_rfOn && backend == CReader::BackendFeig) {
                m_reader->TriggerOnWait();
            }
            break;
        }
        Wait(kPresencePauseMs);
    }

    struct ConfigWrite {
        int word;
        uint16_t value;
        const char* progress;
        const char* error;
    };
    const ConfigWrite writes[] = {
        {TID_WORD_LOG_SIZE, CONFIG_LOG_SIZE_WORD, "Process Average Data...", "Writing Average - Error"},
        {TID_WORD_STARTUP_TIME, CONFIG_STARTUP_TIME_WORD, "Process Starttime Data...",
         "Writing Starttime - Error"},
        {TID_WORD_LOG_INTERVAL, CONFIG_LOG_INTERVAL_WORD, "Process Intervalltime Data...",
         "Writing Intervalltime - Error"},
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        // A FEIG reader's RF output is switched on again between the writes while the field is meant to stay
        // on.
        if (i > 0 && m_rfOn && backend == CReader::BackendFeig) {
            m_reader->TriggerOn();
        }
        ShowNow(this, m_textCtrlMonitorStatus, writes[i].progress);
        if (m_reader->WriteBank(BANK_TID, writes[i].word, writes[i].value) != 0) {
            ShowNow(this, m_textCtrlMonitorStatus, writes[i].error);
            return;
        }
    }

    ShowNow(this, m_textCtrlMonitorStatus, "Reading TID Bank...");
    if (m_reader->ReadBank(ReaderWords(m_tidWords), BANK_TID, 0, TID_WORD_COUNT) != 0) {
        ShowNow(this, m_textCtrlMonitorStatus, "Reading TID Bank - Error");
        return;
    }
    DecodeTid();
    m_tagConfigured = true;
    ShowNow(this, m_textCtrlMonitorStatus, "Tag Configured for batteryless measurement!");

    if (m_rfOn) {
        m_buttonStartMeasurement->Enable();
    } else {
        m_buttonStartMeasurement->Disable();
        m_checkBoxContinuous->SetValue(false);
    }
}
