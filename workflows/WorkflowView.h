// How the workflows show what they do: the window implements it with its controls, the command-line tool with
// its standard output. Texts are 8-bit Windows-1252, as the program keeps them.
#pragma once

#include <string_view>

#include "MeasurementRecord.h"

namespace workflows {

// The places a workflow writes a text into.
enum class ViewField {
    Epc,             // inventory page: the tag's EPC
    Tid,             // inventory page: the tag's TID
    MonitorStatus,   // measurement page: progress and errors of configuration and measurement
    MeasurementTime, // measurement page: date of the last measurement
    Temperature,     // measurement page: temperature of the last measurement
    Results          // results page: progress, errors and the report
};

// The state icons beside the EPC and TID fields.
enum class TagIcon { Search, Found, Fail };

class CWorkflowView {
public:
    virtual ~CWorkflowView() = default;

    // Replaces the whole text of a field.
    virtual void ShowText(ViewField field, std::string_view text) = 0;
    // Shows the state icon beside the EPC or TID field.
    virtual void ShowIcon(ViewField field, TagIcon icon) = 0;
    // The inventory progress: `value` steps of `range` done.
    virtual void ShowProgress(int value, int range) = 0;
    // Makes the texts shown so far visible at once, before the blocking reader call that follows.
    virtual void Repaint() = 0;
    // A wait the workflow prescribes (load time, settle times, pauses). Returns false when the run has been
    // cut off during the wait; the workflow then ends as soon as it safely can.
    virtual bool Wait(int milliseconds) = 0;
    // The RF field switch changed: `on` when the field is now on for measuring.
    virtual void ShowRfState(bool on) = 0;
    // Keeps the row of a measurement that succeeded (the measurement log, the files asked for): the step
    // calls it before it shows the measurement's date and temperature, so that no value shows that is not on
    // the disk.
    virtual void KeepMeasurement(const MeasurementRecord& record) = 0;
    // The record of a measurement step, once the step has ended (also when it failed).
    virtual void ShowMeasurement(const MeasurementRecord& record) = 0;
};

} // namespace workflows
