// "Temperature Measurement" page: the RF field switch and the start / load / stop / read measurement step.
#include "CReader.h"
#include "MeasurementFields.h"
#include "MonitorReport.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

namespace workflows {

CMeasurementCycle::RfOutcome CMeasurementCycle::SwitchRf(bool on) {
    Show(ViewField::Temperature, "");
    if (!m_state.m_connected) {
        Show(ViewField::MonitorStatus, "No Reader connected");
        return {RfSwitch::NotConnected, reader::kResultNotConnected};
    }
    const BackendTraits& traits = TraitsOf(m_reader);
    if (!on) {
        m_state.m_rfOn = false;
        Show(ViewField::MonitorStatus, "Antenna Power Off...");
        m_view.ShowRfState(false);
        m_reader.TriggerOff();
        if (traits.fieldByRfOn) {
            m_reader.RfOff();
        }
        return {RfSwitch::SwitchedOff, 0};
    }
    m_state.m_rfOn = true;
    Show(ViewField::MonitorStatus, "Antenna Power On...");
    m_view.Wait(kFieldSettleBeforeTriggerMs);
    // A field that only RfOn switches on: on for good, so that no bank operation of a step switches it off
    // while the tag measures.
    if (traits.fieldByRfOn) {
        const int32_t result = m_reader.RfOn();
        if (result != 0) {
            m_state.m_rfOn = false;
            Show(ViewField::MonitorStatus, "Antenna Power On - Error");
            return {RfSwitch::Failed, result};
        }
    }
    const int32_t result = m_reader.TriggerOnWait();
    // Readers without a trigger command keep their field on by themselves: their result says nothing.
    if (traits.hasTrigger && ReaderFailed(result)) {
        m_state.m_rfOn = false;
        Show(ViewField::MonitorStatus, "Antenna Power On - Error");
        return {RfSwitch::Failed, result};
    }
    m_view.ShowRfState(true);
    m_view.Wait(kFieldSettleAfterTriggerMs);
    return {RfSwitch::SwitchedOn, 0};
}

bool CMeasurementCycle::SequenceGoesOn(const MeasurementRecord& record) {
    switch (record.failure) {
    case MeasurementFailure::NotConnected:
    case MeasurementFailure::Inventory:
    case MeasurementFailure::Interrupted:
        return false;
    default:
        return true;
    }
}

MeasurementRecord CMeasurementCycle::Finish(MeasurementRecord record, const char* statusText,
                                            TriggerStep recovery) {
    Show(ViewField::MonitorStatus, statusText);
    RunTriggerStep(m_reader, recovery);
    m_view.ShowMeasurement(record);
    return record;
}

MeasurementRecord CMeasurementCycle::Step(int loadTimeMs, std::optional<double> reference) {
    MeasurementRecord record;
    record.reference = reference;
    record.epcText = BufferText(m_state.m_epcText);
    record.epc = m_state.m_tagEpc;
    char readerName[CReader::kTextSize] = {};
    m_reader.GetReaderName(readerName);
    record.readerName = BufferText(readerName);
    auto failed = [&record](MeasurementFailure failure, int32_t result) {
        record.failure = failure;
        record.result = result;
        return MeasurementFailureText(failure);
    };

    if (!m_state.m_connected) {
        return Finish(record, failed(MeasurementFailure::NotConnected, reader::kResultNotConnected),
                      TriggerStep::None);
    }
    const BackendTraits& traits = TraitsOf(m_reader);
    if (traits.inventoryBeforeAccess) {
        const int32_t result = Inventory();
        record.epcText = BufferText(m_state.m_epcText);
        record.epc = m_state.m_tagEpc;
        if (result != 0) {
            return Finish(record, failed(MeasurementFailure::Inventory, result), TriggerStep::None);
        }
    }
    if (m_state.m_rfOn && traits.rfSwitchedPerStep) {
        m_reader.TriggerOnWait();
    }

    Show(ViewField::MonitorStatus, "Process CMD Start...");
    const std::time_t started = std::time(nullptr);
    m_state.m_logStart.reset(); // the start command begins a new log, whatever comes of it
    int32_t result =
        m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START);
    RunTriggerStep(m_reader, traits.afterStartCommand);
    if (result != 0) {
        return Finish(record, failed(MeasurementFailure::StartCommand, result), traits.afterCommandError);
    }

    const bool loaded = m_view.Wait(loadTimeMs); // the tag measures while the field powers it

    // The tag is stopped also when the run was cut off during the load time.
    Show(ViewField::MonitorStatus, "Process CMD Stop...");
    result = m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP);
    if (result != 0) {
        result =
            m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP);
    }
    RunTriggerStep(m_reader, traits.afterStopCommand);
    if (result != 0) {
        return Finish(record, failed(MeasurementFailure::StopCommand, result), traits.afterCommandError);
    }
    if (!loaded) {
        return Finish(record, failed(MeasurementFailure::Interrupted, 0), TriggerStep::None);
    }

    Show(ViewField::MonitorStatus, "Reading TID Bank...");
    int32_t* tidWords = ReaderWords(m_state.m_tidWords);
    result = m_reader.ReadBank(tidWords, CTagImage::BANK_TID, 0, CTagImage::TID_WORD_COUNT);
    if (result != 0) {
        result = m_reader.ReadBank(tidWords, CTagImage::BANK_TID, 0, CTagImage::TID_WORD_COUNT);
    }
    if (result != 0) {
        return Finish(record, failed(MeasurementFailure::TidRead, result), traits.afterReadError);
    }
    m_state.DecodeTid();
    record.time = std::time(nullptr);
    record.tidText = BuildTidText(m_state);
    m_state.m_logStart = LogStart{record.epc, started, m_state.m_logCounter};

    Show(ViewField::MonitorStatus, "Read RESERVED Bank ...");
    if (m_state.m_logCounter > 0) {
        result = m_reader.ReadBank(ReaderWords(m_state.m_reservedWords), CTagImage::BANK_RESERVED,
                                   CTagImage::RESERVED_FIRST_READ_WORD,
                                   CTagImage::RESERVED_MEASUREMENT_READ_COUNT);
        if (result != 0) {
            return Finish(record, failed(MeasurementFailure::ReservedRead, result), traits.afterReadError);
        }
        record.raw = static_cast<uint16_t>(m_state.m_reservedWords[CTagImage::RESERVED_MEASUREMENT_WORD]);
        record.celsius = m_state.MeasurementTemperature();
    }

    Show(ViewField::MonitorStatus, "");
    Show(ViewField::MeasurementTime, "");
    Show(ViewField::Temperature, "");
    // On the disk before its value shows.
    if (record.Succeeded()) {
        m_view.KeepMeasurement(record);
    }
    Show(ViewField::MeasurementTime, FormatMeasurementTime(LocalTime(record.time)));
    Show(ViewField::Temperature,
         record.celsius ? FormatTemperature(*record.celsius) : "Stopped with no Count");

    RunTriggerStep(m_reader, traits.afterStepEnd);
    m_view.ShowMeasurement(record);
    return record;
}

} // namespace workflows
