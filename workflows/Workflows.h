// The tag workflows as the window and the command-line tool share them: the inventory page, the tag
// configuration, the measurement cycle and the monitor results. Each takes the reader, the tag state and a
// view; none schedules its own next step (the window arms its timers, the command line loops).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "BackendTraits.h"
#include "MeasurementRecord.h"
#include "MonitorReport.h"
#include "WorkflowResults.h"
#include "WorkflowState.h"
#include "WorkflowView.h"

class CReader;

namespace workflows {

// Whether a reader result is a failure; "nothing was sent because the reader has no such command" is not.
bool ReaderFailed(int32_t result);

// An inventory into the state's EPC text, with the attempts the inventory page chose last. The EPC it found,
// in the machine-readable form, becomes the state's m_tagEpc; an inventory that finds no tag leaves it
// empty, as no one knows then which tag is there.
int32_t FindTag(CReader& reader, CWorkflowState& state);

// A word written and read back. A write's reply says only that a reply passed its check, and one of an
// earlier request can pass for it: what the tag keeps shows only when the word is read again.
struct CheckedWrite {
    int32_t result = 0; // 0 when the word reads back as written; the write's or the read's failure; or
                        // kResultNotKept
    bool wrote = false; // the write's reply passed: a failure is the read's, or the word's
    std::optional<uint16_t> found; // the word as it read back when it differs
};
// Writes `value` into word `word` of `bank` and reads the word back; a word that reads otherwise gets a
// console line that says so. Command words (TID word 14) do not keep what is written into them and are not
// for this: the tag's status shows whether it took a command.
CheckedWrite WriteWordChecked(CReader& reader, int bank, int word, uint16_t value);

// What the workflows have in common: the reader, the state and the view, and showing a text at once.
class CWorkflow {
public:
    CWorkflow(CReader& reader, CWorkflowState& state, CWorkflowView& view)
        : m_reader(reader), m_state(state), m_view(view) {}

protected:
    // Replaces a field's text and repaints, so the text shows during the blocking call that follows.
    void Show(ViewField field, std::string_view text);
    // An inventory into the tag state's EPC text, with the attempts the inventory page chose last.
    int32_t Inventory();

    CReader& m_reader;
    CWorkflowState& m_state;
    CWorkflowView& m_view;
};

// "Tag Inventory" page.
class CInventoryWorkflow : public CWorkflow {
public:
    using CWorkflow::CWorkflow;

    static constexpr int kStepDelayMs = 100;
    static constexpr int kReaderResetPauseMs = 1000;

    struct Outcome {
        bool found = false;   // the inventory found the tag
        bool tidRead = false; // its TID was read
        int32_t result = 0;   // the reader's result of the failing operation
    };

    // "Inventory": switches the field and the trigger on; the caller runs Step 100 ms later.
    void Start();
    // Empties the EPC and TID fields, shows the search icons and an empty two-step progress.
    void ClearDisplay();
    // One inventory and TID read. `continuous`: another step follows (fewer attempts, the trigger stays on).
    Outcome Step(bool continuous);
    // "Reader Default": resets the reader (FEIG: its configuration) and says whether that worked.
    bool ReaderDefault();
};

// "Configure Tag".
class CTagConfiguration : public CWorkflow {
public:
    using CWorkflow::CWorkflow;

    static constexpr int kPresencePasses = 20;
    static constexpr int kPresencePauseMs = 10;

    struct Outcome {
        bool configured = false;
        int32_t result = 0; // the reader's result of the failing operation
    };

    Outcome Run();
};

// "Temperature Measurement" page: the RF field switch and one start / load / stop / read step.
class CMeasurementCycle : public CWorkflow {
public:
    using CWorkflow::CWorkflow;

    static constexpr int kStepDelayMs = 100;
    static constexpr int kFieldSettleBeforeTriggerMs = 100;
    static constexpr int kFieldSettleAfterTriggerMs = 3000;
    static constexpr int kButtonPauseMs = 6000;

    enum class RfSwitch { NotConnected, SwitchedOn, SwitchedOff, Failed };
    struct RfOutcome {
        RfSwitch state = RfSwitch::NotConnected;
        int32_t result = 0; // the trigger's result when switching on failed
    };

    // Switches the field on (trigger on, then the settle time) or off.
    RfOutcome SwitchRf(bool on);
    // One measurement with the load time given; the view receives the record too. `reference`: the reference
    // thermometer's reading at this measurement, kept in the record.
    //
    // A value is reported only when the tag shows it is this step's, from what its memory map defines: after
    // the start command the TID bank read back shows a log running (the tag took the command); after the stop
    // command the TID bank, the same tag's words as after the start, shows no log running (it took the stop)
    // and a log counter above the one after the start (this log has a sample); only then are RESERVED words
    // 8 .. 10 read, and word 9 must hold a sample. A command whose status does not show it taken goes out
    // once more; then the step fails. Every failed step still sends the stop command, and the row of a
    // measurement is kept (KeepMeasurement) before its date and temperature show.
    MeasurementRecord Step(int loadTimeMs, std::optional<double> reference = std::nullopt);
    // Whether a sequence of steps goes on after this record (as the window's continuous measurement does).
    static bool SequenceGoesOn(const MeasurementRecord& record);

    // How many times a command goes out again when the tag's status does not show it taken.
    static constexpr int kCommandRepeats = 1;

private:
    struct Failure {
        MeasurementFailure failure = MeasurementFailure::None;
        int32_t result = 0;
    };
    // Writes the start command and reads the TID bank into `begun` until its status shows a log running;
    // `sent` receives when the last start command went out.
    Failure StartLog(uint32_t (&begun)[CTagImage::TID_WORD_COUNT],
                     std::chrono::steady_clock::time_point& sent);
    // Writes the stop command; `onceMore`: once more when the write fails.
    int32_t WriteStop(bool onceMore);
    // Reads the TID bank into the tag image until its words are the same tag's as `begun` (read after the
    // start command) and its status shows no log running, writing the stop command again when it does.
    Failure ReadStoppedTid(const uint32_t (&begun)[CTagImage::TID_WORD_COUNT]);
    // Reads the TID bank (once more when that fails) into `words`; kResultOtherTag when `same` is given and
    // the words that no command changes differ from its.
    int32_t ReadTid(uint32_t (&words)[CTagImage::TID_WORD_COUNT],
                    const uint32_t (*same)[CTagImage::TID_WORD_COUNT]);
    MeasurementRecord Finish(MeasurementRecord record, const char* statusText, TriggerStep recovery);
};

// "Get Monitor Results": reads the whole tag, writes the memory dump and shows the report.
class CMonitorResults : public CWorkflow {
public:
    using CWorkflow::CWorkflow;

    struct Outcome {
        bool read = false;     // every bank was read; the report was built
        std::string failure;   // the error text shown when not
        int32_t result = 0;    // the reader's result of the failing read
        std::string report;    // the report, 8-bit text with the line ends the results page shows
        std::string dumpError; // why the dump file could not be written; empty when it was
    };

    // Empties the tag image and the monitor status (start of a results run, and a switch to the measurement
    // page).
    void ClearTagImage();
    Outcome Run(const std::string& dumpPath);
};

// A memory dump written earlier, read back without a reader: its report as the results run that wrote it
// built it (dated by the file's modification time, which is the time the run wrote it) and its log.
struct ReopenedDump {
    std::string error; // empty when the file was a whole dump; otherwise one line saying why it is not
    std::string report;
    TagLog log;
};
// Fills `tag` only when the file is a whole dump; otherwise `tag` stays as it was.
ReopenedDump ReopenMemoryDump(const std::string& path, CTagImage& tag);

// The four workflows on one reader, state and view.
struct CTagWorkflows {
    CTagWorkflows(CReader& reader, CWorkflowState& state, CWorkflowView& view)
        : inventory(reader, state, view), configuration(reader, state, view),
          measurement(reader, state, view), results(reader, state, view) {}

    CInventoryWorkflow inventory;
    CTagConfiguration configuration;
    CMeasurementCycle measurement;
    CMonitorResults results;
};

} // namespace workflows
