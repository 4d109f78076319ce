// "Configure Tag": write the tag's log configuration into its TID bank, each word read back, then the TID
// bank for its decode.
#include "CReader.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

#include <iterator>

namespace workflows {

CTagConfiguration::Outcome CTagConfiguration::Run() {
    if (!m_state.m_connected) {
        Show(ViewField::MonitorStatus, "No Reader connected");
        return {false, reader::kResultNotConnected};
    }
    Show(ViewField::MonitorStatus, "");
    Show(ViewField::Temperature, "");
    Show(ViewField::MeasurementTime, "");

    m_reader.RfOn();
    const BackendTraits& traits = TraitsOf(m_reader);
    if (traits.inventoryBeforeAccess) {
        const int32_t result = Inventory();
        if (result != 0) {
            Show(ViewField::MonitorStatus, "Reading Inventory - Error");
            return {false, result};
        }
    }
    const bool switchRfPerStep = m_state.m_rfOn && traits.rfSwitchedPerStep;

    // The tag must answer two inventories in a row; a tag that does not is configured all the same.
    for (int pass = 0; pass < kPresencePasses; ++pass) {
        if (Inventory() >= 0 && Inventory() >= 0) {
            if (switchRfPerStep) {
                m_reader.TriggerOnWait();
            }
            break;
        }
        m_view.Wait(kPresencePauseMs);
    }

    struct ConfigWrite {
        int word;
        uint16_t value;
        const char* progress;
        const char* error;
    };
    const ConfigWrite writes[] = {
        {CTagImage::TID_WORD_LOG_SIZE, CTagImage::CONFIG_LOG_SIZE_WORD, "Process Average Data...",
         "Writing Average - Error"},
        {CTagImage::TID_WORD_STARTUP_TIME, CTagImage::CONFIG_STARTUP_TIME_WORD, "Process Starttime Data...",
         "Writing Starttime - Error"},
        {CTagImage::TID_WORD_LOG_INTERVAL, CTagImage::CONFIG_LOG_INTERVAL_WORD,
         "Process Intervalltime Data...", "Writing Intervalltime - Error"},
    };
    m_state.m_logStart.reset();
    for (size_t i = 0; i < std::size(writes); ++i) {
        if (i > 0 && switchRfPerStep) {
            m_reader.TriggerOn();
        }
        Show(ViewField::MonitorStatus, writes[i].progress);
        // A refused write whose reply went astray must not pass: each word counts only as the tag keeps it.
        const CheckedWrite written =
            WriteWordChecked(m_reader, CTagImage::BANK_TID, writes[i].word, writes[i].value);
        if (written.result != 0) {
            // A word that was written but could not be read back failed in the TID bank's read.
            const bool readFailed = written.wrote && !written.found;
            Show(ViewField::MonitorStatus, readFailed ? "Reading TID Bank - Error" : writes[i].error);
            return {false, written.result};
        }
    }

    Show(ViewField::MonitorStatus, "Reading TID Bank...");
    const int32_t result =
        m_reader.ReadBank(ReaderWords(m_state.m_tidWords), CTagImage::BANK_TID, 0, CTagImage::TID_WORD_COUNT);
    if (result != 0) {
        Show(ViewField::MonitorStatus, "Reading TID Bank - Error");
        return {false, result};
    }
    m_state.DecodeTid();
    m_state.m_tagConfigured = true;
    Show(ViewField::MonitorStatus, "Tag Configured for batteryless measurement!");
    return {true, 0};
}

} // namespace workflows
