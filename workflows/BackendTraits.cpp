#include "BackendTraits.h"

#include <cstring>
#include <iterator>

#include "CReader.h"

namespace workflows {

namespace {

constexpr BackendTraits kNone = {
    .name = nullptr,
    .scanSelection = nullptr,
    .anticollisionOffAfterConnect = false,
    .defaultsByConfigReset = false,
    .inventoryBeforeAccess = false,
    .rfSwitchedPerStep = false,
    .hasTrigger = false,
    .afterStartCommand = TriggerStep::None,
    .afterStopCommand = TriggerStep::None,
    .afterStepEnd = TriggerStep::None,
    .afterCommandError = TriggerStep::None,
    .afterReadError = TriggerStep::None,
    .retrigger = TriggerStep::None,
    .epcRead = EpcRead::BankFromWord1,
    .resetOutcome = ResetOutcome::ResultNegative,
};

// The bus readers re-arm their trigger after every step and after every failure.
constexpr BackendTraits BusReader(const char* name, bool CReader::*scanSelection, EpcRead epcRead,
                                  ResetOutcome resetOutcome) {
    return {
        .name = name,
        .scanSelection = scanSelection,
        .anticollisionOffAfterConnect = false,
        .defaultsByConfigReset = false,
        .inventoryBeforeAccess = false,
        .rfSwitchedPerStep = false,
        .hasTrigger = true,
        .afterStartCommand = TriggerStep::TriggerOn,
        .afterStopCommand = TriggerStep::None,
        .afterStepEnd = TriggerStep::TriggerOn,
        .afterCommandError = TriggerStep::TriggerOnWait,
        .afterReadError = TriggerStep::TriggerOnWait,
        .retrigger = TriggerStep::TriggerOn,
        .epcRead = epcRead,
        .resetOutcome = resetOutcome,
    };
}

// The ASCII readers and CAEN keep their field on by themselves: no trigger steps.
constexpr BackendTraits FieldKeepingReader(const char* name, bool CReader::*scanSelection,
                                           bool inventoryBeforeAccess, ResetOutcome resetOutcome) {
    BackendTraits traits = kNone;
    traits.name = name;
    traits.scanSelection = scanSelection;
    traits.inventoryBeforeAccess = inventoryBeforeAccess;
    traits.resetOutcome = resetOutcome;
    return traits;
}

constexpr BackendTraits kTable[] = {
    kNone,
    {
        .name = "feig",
        .scanSelection = &CReader::m_scanFeig,
        .anticollisionOffAfterConnect = true,
        .defaultsByConfigReset = true,
        .inventoryBeforeAccess = false,
        .rfSwitchedPerStep = true,
        .hasTrigger = true,
        .afterStartCommand = TriggerStep::TriggerOn,
        .afterStopCommand = TriggerStep::TriggerOn,
        .afterStepEnd = TriggerStep::None,
        .afterCommandError = TriggerStep::TriggerOff,
        .afterReadError = TriggerStep::None,
        .retrigger = TriggerStep::TriggerOnWait,
        .epcRead = EpcRead::BankFromWord1,
        .resetOutcome = ResetOutcome::ResultNonZero,
    },
    FieldKeepingReader("scemtec", &CReader::m_scanScemtec, false, ResetOutcome::ResultNegative),
    BusReader("harting", &CReader::m_scanHarting, EpcRead::ReadEpcAfterTriggerOff,
              ResetOutcome::ResultNegative),
    FieldKeepingReader("caen", &CReader::m_scanCaen, true, ResetOutcome::ResultNonZero),
    FieldKeepingReader("metratec", &CReader::m_scanMetratec, false, ResetOutcome::ResultNegative),
    BusReader("tervik", &CReader::m_scanTervik, EpcRead::ReadEpc, ResetOutcome::IdentificationNegative),
};
static_assert(std::size(kTable) == CReader::BackendTervik + 1);

} // namespace

const BackendTraits& TraitsOf(int backend) {
    return backend > 0 && backend < static_cast<int>(std::size(kTable)) ? kTable[backend] : kNone;
}

const BackendTraits& TraitsOf(const CReader& reader) {
    return TraitsOf(reader.GetBackend());
}

const BackendTraits* TraitsNamed(const char* name) {
    for (const BackendTraits& traits : kTable) {
        if (traits.name != nullptr && std::strcmp(traits.name, name) == 0) {
            return &traits;
        }
    }
    return nullptr;
}

void RunTriggerStep(CReader& reader, TriggerStep step) {
    switch (step) {
    case TriggerStep::TriggerOn:
        reader.TriggerOn();
        break;
    case TriggerStep::TriggerOnWait:
        reader.TriggerOnWait();
        break;
    case TriggerStep::TriggerOff:
        reader.TriggerOff();
        break;
    case TriggerStep::None:
        break;
    }
}

bool ResetFailed(const CReader& reader) {
    switch (TraitsOf(reader).resetOutcome) {
    case ResetOutcome::ResultNonZero:
        return reader.m_result != 0;
    case ResetOutcome::ResultNegative:
        return reader.m_result < 0;
    case ResetOutcome::IdentificationNegative:
        return reader.m_feiscReader < 0;
    }
    return false;
}

} // namespace workflows
