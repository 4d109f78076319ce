// What the workflows do differently per reader family, as one row per backend number; a reader family
// without a row adds no steps of its own. Its name, scan flag and scan steps are the reader's own row
// (reader/Backend.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CReader;

namespace workflows {

// How the EPC bank comes into the tag image for the report.
enum class EpcRead {
    BankFromWord1,         // ReadBank of EPC words 1 .. 7
    ReadEpc,               // ReadEpc of words 0 .. 7
    ReadEpcAfterTriggerOff // ReadEpc after switching the trigger off first
};

// A trigger operation that a workflow adds at some point; None adds nothing.
enum class TriggerStep { None, TriggerOn, TriggerOnWait, TriggerOff };

struct BackendTraits {
    int backend; // the backend number of the row
    // After connecting, the reader's anticollision mode is switched off.
    bool anticollisionOffAfterConnect;
    // "Reader Default" resets the configuration EEPROM instead of the reader.
    bool defaultsByConfigReset;
    // The tag is found with an inventory before each configuration, measurement and results run.
    bool inventoryBeforeAccess;
    // The RF output is switched on again around each tag step while the field is meant to stay on.
    bool rfSwitchedPerStep;
    // The reader has a trigger command (the others only sleep through the trigger operations).
    bool hasTrigger;
    // The measurement page's RF On switches the field on with RfOn, as the reader has no trigger to do it,
    // and RF Off switches it off with RfOff where the reader has a command for it. METRATEC needs it most:
    // without RfOn its bank operations switch the carrier off after each one, and the tag would lose the
    // power it measures with during the load time.
    bool fieldByRfOn;
    TriggerStep afterStartCommand; // after the start command, whatever it returned
    TriggerStep afterStopCommand;  // after the stop command, whatever it returned
    TriggerStep afterStepEnd;      // after a measurement that read its result
    TriggerStep afterCommandError; // after a failed start or stop command
    TriggerStep afterReadError;    // after a failed TID or RESERVED read
    TriggerStep retrigger;         // results run: puts the trigger back while the field is on
    EpcRead epcRead;
};

// The row of a backend number (CReader::GetBackend); backend 0 and numbers without a row give a row that
// adds nothing.
const BackendTraits& TraitsOf(int backend);
const BackendTraits& TraitsOf(const CReader& reader);

// The EPC of the connected reader's inventory text in the machine-readable form (reader::CanonicalEpc with
// the form of the reader's row); empty without a connection or when the text is not of that form.
std::string MachineEpc(const CReader& reader, std::string_view inventoryText);

// Runs a trigger step on the reader; its result is not judged (the workflows ignore these results).
void RunTriggerStep(CReader& reader, TriggerStep step);

} // namespace workflows
