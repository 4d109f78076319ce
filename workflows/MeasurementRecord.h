// The outcome of one measurement step: when, what the tag measured, and which step failed if one did.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace workflows {

enum class MeasurementFailure {
    None,
    NotConnected, // no reader: nothing was sent
    Inventory,    // the inventory before the access found no tag
    // The start command could not be written, or the tag's status did not show it taken, also after it was
    // written once more.
    StartCommand,
    // The stop command could not be written, also on the second try, or the tag's status still showed the
    // log running after it was written once more.
    StopCommand,
    // The TID bank could not be read, also on the second try, or not as the same tag's after the start.
    TidRead,
    ReservedRead, // the RESERVED words 8 .. 10 could not be read
    Interrupted   // the run was cut off during the load time; the stop command was still sent
};

struct MeasurementRecord {
    std::time_t time = 0; // local time the tag's result was read (whole seconds); 0 before that
    uint16_t raw = 0;     // RESERVED word 9: the two raw samples of the measurement
    // Degrees Celsius; empty when the tag logged no sample in the step (its log counter did not go up, or
    // both sample slots are empty): no error, the window shows the date and "Stopped with no Count".
    std::optional<double> celsius;
    std::string epcText;    // the tag's EPC as the last inventory showed it (may be empty)
    std::string epc;        // the tag's EPC in the machine-readable form (MachineEpc); empty when unknown
    std::string tidText;    // TID words 0 and 1 as read by the step
    std::string readerName; // display name of the connected reader
    // The reference thermometer's reading the user gave for this measurement; empty when none.
    std::optional<double> reference;
    MeasurementFailure failure = MeasurementFailure::None;
    int32_t result = 0; // the reader's result of the failing operation

    bool Succeeded() const { return failure == MeasurementFailure::None; }
    // The tag's error against the reference (tag - reference); empty without either.
    std::optional<double> Error() const {
        return celsius && reference ? std::optional<double>(*celsius - *reference) : std::nullopt;
    }
};

// The status text a failure shows ("Start Monitor - Error"); empty for None.
const char* MeasurementFailureText(MeasurementFailure failure);

} // namespace workflows
