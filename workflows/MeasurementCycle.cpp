// "Temperature Measurement" page: the RF field switch and the start / load / stop / read measurement step.
#include <algorithm>
#include <chrono>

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

// Tells a repeating caller whether another step makes sense. A failed start, stop or bank read
// concerns one step and lets the sequence go on, as does a record without a failure; a missing
// reader, a failed inventory or an interruption ends it.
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

// The common way out of a step that ends early: the status text comes first, then the trigger step
// the backend needs to recover, then the record goes to the view.
MeasurementRecord CMeasurementCycle::Finish(MeasurementRecord record, const char* statusText,
                                            TriggerStep recovery) {
    Show(ViewField::MonitorStatus, statusText);
    RunTriggerStep(m_reader, recovery);
    m_view.ShowMeasurement(record);
    return record;
}

namespace {

// TID words that neither command changes: identification (0, 1), calibration (3) and configuration
// (10 .. 12). Two reads of the same tag within one step agree on them.
constexpr int kSteadyTidWords[] = {0,
                                   1,
                                   CTagImage::TID_WORD_CALIBRATION,
                                   CTagImage::TID_WORD_LOG_SIZE,
                                   CTagImage::TID_WORD_STARTUP_TIME,
                                   CTagImage::TID_WORD_LOG_INTERVAL};

bool LoggingActive(const uint32_t (&tid)[CTagImage::TID_WORD_COUNT]) {
    return (tid[CTagImage::TID_WORD_STATUS] & CTagImage::STATUS_LOGGING_ACTIVE) != 0;
}

int LogCounter(const uint32_t (&tid)[CTagImage::TID_WORD_COUNT]) {
    return static_cast<int>(tid[CTagImage::TID_WORD_STATUS] & CTagImage::STATUS_LOG_COUNTER);
}

} // namespace

int32_t CMeasurementCycle::ReadTid(uint32_t (&words)[CTagImage::TID_WORD_COUNT],
                                   const uint32_t (*same)[CTagImage::TID_WORD_COUNT]) {
    int32_t result = 0;
    for (int read = 0; read < 2; ++read) {
        result = m_reader.ReadBank(ReaderWords(words), CTagImage::BANK_TID, 0, CTagImage::TID_WORD_COUNT);
        if (result != 0) {
            continue;
        }
        // Words of another read (a piece of the bank from elsewhere, a reply of an earlier step) differ
        // where the tag's own words cannot have changed.
        bool agrees = true;
        for (const int word : kSteadyTidWords) {
            agrees = agrees && (same == nullptr || ((words[word] ^ (*same)[word]) & 0xFFFF) == 0);
        }
        if (agrees) {
            return 0;
        }
        result = kResultOtherTag;
        m_reader.Log("  TID words differ from those read after the start command\n");
    }
    return result;
}

CMeasurementCycle::Failure CMeasurementCycle::StartLog(uint32_t (&begun)[CTagImage::TID_WORD_COUNT],
                                                       std::chrono::steady_clock::time_point& sent) {
    const BackendTraits& traits = TraitsOf(m_reader);
    for (int write = 0; write <= kCommandRepeats; ++write) {
        const int32_t result =
            m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_START);
        sent = std::chrono::steady_clock::now();
        RunTriggerStep(m_reader, traits.afterStartCommand);
        if (result != 0) {
            return {MeasurementFailure::StartCommand, result};
        }
        // The write's reply says only that a reply passed; the tag's status says whether the tag took the
        // command: a log running.
        const int32_t read = ReadTid(begun, nullptr);
        if (read != 0) {
            return {MeasurementFailure::TidRead, read};
        }
        if (LoggingActive(begun)) {
            return {};
        }
        m_reader.Log("  The tag's status shows no log running after the start command\n");
    }
    return {MeasurementFailure::StartCommand, kResultNotTaken};
}

int32_t CMeasurementCycle::WriteStop(bool onceMore) {
    int32_t result =
        m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP);
    if (result != 0 && onceMore) {
        result =
            m_reader.WriteBank(CTagImage::BANK_TID, CTagImage::TID_WORD_COMMAND, CTagImage::TAG_CMD_STOP);
    }
    return result;
}

CMeasurementCycle::Failure
CMeasurementCycle::ReadStoppedTid(const uint32_t (&begun)[CTagImage::TID_WORD_COUNT]) {
    for (int write = 0;; ++write) {
        // The same tag as after the start command, so that its calibration and counter are this step's.
        const int32_t read = ReadTid(m_state.m_tidWords, &begun);
        if (read != 0) {
            return {MeasurementFailure::TidRead, read};
        }
        // A log still running: the stop command's reply passed without the tag taking it.
        if (!LoggingActive(m_state.m_tidWords)) {
            return {};
        }
        m_reader.Log("  The tag's status shows the log still running after the stop command\n");
        if (write == kCommandRepeats) {
            return {MeasurementFailure::StopCommand, kResultNotTaken};
        }
        const int32_t result = WriteStop(true);
        RunTriggerStep(m_reader, TraitsOf(m_reader).afterStopCommand);
        if (result != 0) {
            return {MeasurementFailure::StopCommand, result};
        }
    }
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

    // The start command, proved by the tag's status.
    Show(ViewField::MonitorStatus, "Process CMD Start...");
    const std::time_t started = std::time(nullptr);
    m_state.m_logStart.reset(); // the start command begins a new log, whatever comes of it
    uint32_t begun[CTagImage::TID_WORD_COUNT] = {};
    std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
    const Failure start = StartLog(begun, sent);
    if (start.failure != MeasurementFailure::None) {
        // The tag may have taken the command all the same: it is stopped, so that it does not log on.
        Show(ViewField::MonitorStatus, "Process CMD Stop...");
        WriteStop(false);
        return Finish(record, failed(start.failure, start.result),
                      start.failure == MeasurementFailure::TidRead ? traits.afterReadError
                                                                   : traits.afterCommandError);
    }

    // The tag measures while the field powers it: the load time runs from the start command that it took.
    const auto loaded = sent + std::chrono::milliseconds(loadTimeMs);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(loaded - std::chrono::steady_clock::now());
    const bool waited = m_view.Wait(static_cast<int>(std::max<int64_t>(0, left.count())));

    // The tag is stopped also when the run was cut off during the load time.
    Show(ViewField::MonitorStatus, "Process CMD Stop...");
    int32_t result = WriteStop(true);
    RunTriggerStep(m_reader, traits.afterStopCommand);
    if (result != 0) {
        return Finish(record, failed(MeasurementFailure::StopCommand, result), traits.afterCommandError);
    }
    if (!waited) {
        return Finish(record, failed(MeasurementFailure::Interrupted, 0), TriggerStep::None);
    }

    // The status after the stop command: the same tag, no log running, its counter.
    Show(ViewField::MonitorStatus, "Reading TID Bank...");
    const Failure stopped = ReadStoppedTid(begun);
    if (stopped.failure == MeasurementFailure::TidRead) {
        return Finish(record, failed(stopped.failure, stopped.result), traits.afterReadError);
    }
    m_state.DecodeTid();
    if (stopped.failure != MeasurementFailure::None) {
        return Finish(record, failed(stopped.failure, stopped.result), traits.afterCommandError);
    }
    record.time = std::time(nullptr);
    record.tidText = BuildTidText(m_state);

    Show(ViewField::MonitorStatus, "");
    Show(ViewField::MonitorStatus, "Read RESERVED Bank ...");
    // Word 9 holds the step's samples only when the log that this step began counted one: a counter that did
    // not go up since the start command leaves there what an earlier log put.
    const bool counted = m_state.m_logCounter > LogCounter(begun);
    if (counted) {
        m_state.m_logStart = LogStart{record.epc, started, m_state.m_logCounter};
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
