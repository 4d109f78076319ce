// "Temperature Measurement" page: the RF field switch and the start / load / stop / read measurement cycle.
#include "MainFrame.h"
#include "MeasurementFields.h"
#include "WorkflowDisplay.h"

using namespace workflows;

namespace {

constexpr int kStepDelayMs = 100;
constexpr int kFieldSettleBeforeTriggerMs = 100;
constexpr int kFieldSettleAfterTriggerMs = 3000;
constexpr int kButtonPauseMs = 6000;

bool IsBusReader(int backend) {
    return backend == CReader::BackendTervik || backend == CReader::BackendHarting;
}

// After a failed start or stop command: the bus readers re-arm their trigger, FEIG switches its RF output
// off.
void RecoverAfterCommand(CReader& reader) {
    const int backend = reader.GetBackend();
    if (IsBusReader(backend)) {
        reader.TriggerOnWait();
    } else if (backend == CReader::BackendFeig) {
        reader.TriggerOff();
    }
}

// After a failed TID or RESERVED read the bus readers re-arm their trigger.
void RecoverAfterRead(CReader& reader) {
    if (IsBusReader(reader.GetBackend())) {
        reader.TriggerOnWait();
    }
}

} // namespace

void CMainFrame::OnRfOnOff(wxCommandEvent&) {
    ShowNow(this, m_textCtrlTemperature, "");
    if (!m_connected) {
        ShowNow(this, m_textCtrlMonitorStatus, "No Reader connected");
        return;
    }
    if (m_rfOn) {
        m_rfOn = false;
        ShowNow(this, m_textCtrlMonitorStatus, "Antenna Power Off...");
        m_buttonRfOnOff->SetLabel("RF On");
        m_reader->TriggerOff();
        m_buttonStartMeasurement->Disable();
        m_checkBoxContinuous->SetValue(false);
        return;
    }
    m_rfOn = true;
    ShowNow(this, m_textCtrlMonitorStatus, "Antenna Power On...");
    m_checkBoxContinuousInventory->SetValue(false);
    Wait(kFieldSettleBeforeTriggerMs);
    m_reader->TriggerOnWait();
    m_buttonRfOnOff->SetLabel("RF Off");
    Wait(kFieldSettleAfterTriggerMs);
    m_buttonStartMeasurement->Enable();
}

void CMainFrame::OnStartMeasurement(wxCommandEvent&) {
    m_timerMeasurement->StartOnce(kStepDelayMs);
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
    if (event.GetTimer().GetId() == ID_TIMER_INVENTORY) {
        InventoryStep();
    } else {
        MeasurementStep();
    }
}

void CMainFrame::MeasurementStep() {
    if (!m_connected) {
        ShowNow(this, m_textCtrlMonitorStatus, "No Reader connected");
        return;
    }
    m_buttonStartMeasurement->Disable();
    const int backend = m_reader->GetBackend();
    if (backend == CReader::BackendCaen && m_reader->Inventory(m_epcText) != 0) {
        ShowNow(this, m_textCtrlMonitorStatus, "Reading Inventory - Error");
        return;
    }
    if (m_rfOn && backend == CReader::BackendFeig) {
        m_reader->TriggerOnWait();
    }
    const int loadTimeMs = LoadTimeMilliseconds(TextOf(m_textCtrlLoadTime));

    ShowNow(this, m_textCtrlMonitorStatus, "Process CMD Start...");
    const int32_t startResult = m_reader->WriteBank(BANK_TID, TID_WORD_COMMAND, TAG_CMD_START);
    if (backend == CReader::BackendFeig || IsBusReader(backend)) {
        m_reader->TriggerOn();
    }
    if (startResult != 0) {
        ShowNow(this, m_textCtrlMonitorStatus, "Start Monitor - Error");
        RecoverAfterCommand(*m_reader);
        ScheduleNextMeasurement();
        return;
    }

    Wait(loadTimeMs); // the tag measures while the field powers it

    ShowNow(this, m_textCtrlMonitorStatus, "Process CMD Stop...");
    const bool stopped = m_reader->WriteBank(BANK_TID, TID_WORD_COMMAND, TAG_CMD_STOP) == 0 ||
                         m_reader->WriteBank(BANK_TID, TID_WORD_COMMAND, TAG_CMD_STOP) == 0;
    if (backend == CReader::BackendFeig) {
        m_reader->TriggerOn();
    }
    if (!stopped) {
        ShowNow(this, m_textCtrlMonitorStatus, "Stop Monitor - Error");
        RecoverAfterCommand(*m_reader);
        ScheduleNextMeasurement();
        return;
    }

    ShowNow(this, m_textCtrlMonitorStatus, "Reading TID Bank...");
    const bool tidRead = m_reader->ReadBank(ReaderWords(m_tidWords), BANK_TID, 0, TID_WORD_COUNT) == 0 ||
                         m_reader->ReadBank(ReaderWords(m_tidWords), BANK_TID, 0, TID_WORD_COUNT) == 0;
    if (!tidRead) {
        ShowNow(this, m_textCtrlMonitorStatus, "Reading TID Bank - Error");
        RecoverAfterRead(*m_reader);
        ScheduleNextMeasurement();
        return;
    }
    DecodeTid();
    const std::tm measuredAt = LocalTimeNow();

    ShowNow(this, m_textCtrlMonitorStatus, "Read RESERVED Bank ...");
    if (m_logCounter > 0 &&
        m_reader->ReadBank(ReaderWords(m_reservedWords), BANK_RESERVED, RESERVED_FIRST_READ_WORD,
                           RESERVED_MEASUREMENT_READ_COUNT) != 0) {
        ShowNow(this, m_textCtrlMonitorStatus, "Reading RESERVED Bank - Error");
        RecoverAfterRead(*m_reader);
        ScheduleNextMeasurement();
        return;
    }

    ShowNow(this, m_textCtrlMonitorStatus, "");
    ShowNow(this, m_textCtrlMeasurementTime, "");
    ShowNow(this, m_textCtrlTemperature, "");
    ShowNow(this, m_textCtrlMeasurementTime, FormatMeasurementTime(measuredAt));
    ShowNow(this, m_textCtrlTemperature,
            m_logCounter > 0 ? FormatTemperature(MeasurementTemperature()) : "Stopped with no Count");

    if (IsBusReader(backend)) {
        m_reader->TriggerOn();
    }
    ScheduleNextMeasurement();
}

void CMainFrame::ScheduleNextMeasurement() {
    if (m_checkBoxContinuous->IsChecked()) {
        m_timerMeasurement->StartOnce(IntervalMilliseconds(TextOf(m_textCtrlInterval)));
        return;
    }
    Wait(kButtonPauseMs);
    m_buttonStartMeasurement->Enable();
}
