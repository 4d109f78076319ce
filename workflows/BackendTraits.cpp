#include "BackendTraits.h"

#include "Backend.h"
#include "CReader.h"

namespace workflows {

namespace {

constexpr BackendTraits kNone = {
    .backend = CReader::BackendNone,
    .anticollisionOffAfterConnect = false,
    .defaultsByConfigReset = false,
    .inventoryBeforeAccess = false,
    .rfSwitchedPerStep = false,
    .hasTrigger = false,
    .fieldByRfOn = false,
    .afterStartCommand = TriggerStep::None,
    .afterStopCommand = TriggerStep::None,
    .afterStepEnd = TriggerStep::None,
    .afterCommandError = TriggerStep::None,
    .afterReadError = TriggerStep::None,
    .retrigger = TriggerStep::None,
    .epcRead = EpcRead::BankFromWord1,
};

// The bus readers re-arm their trigger after every step and after every failure.
constexpr BackendTraits BusReader(int backend, EpcRead epcRead) {
    return {
        .backend = backend,
        .anticollisionOffAfterConnect = false,
        .defaultsByConfigReset = false,
        .inventoryBeforeAccess = false,
        .rfSwitchedPerStep = false,
        .hasTrigger = true,
        .fieldByRfOn = false,
        .afterStartCommand = TriggerStep::TriggerOn,
        .afterStopCommand = TriggerStep::None,
        .afterStepEnd = TriggerStep::TriggerOn,
        .afterCommandError = TriggerStep::TriggerOnWait,
        .afterReadError = TriggerStep::TriggerOnWait,
        .retrigger = TriggerStep::TriggerOn,
        .epcRead = epcRead,
    };
}

// The readers without a trigger switch their field on with RfOn only: the measurement page's RF On does so
// (METRATEC keeps its carrier on only while RfOn holds it on, until RfOff).
constexpr BackendTraits FieldSwitchedReader(int backend) {
    BackendTraits traits = kNone;
    traits.backend = backend;
    traits.fieldByRfOn = true;
    return traits;
}

// CAEN also finds the tag before each access.
constexpr BackendTraits InventoryFirstReader(int backend) {
    BackendTraits traits = FieldSwitchedReader(backend);
    traits.inventoryBeforeAccess = true;
    return traits;
}

constexpr BackendTraits kTable[] = {
    {
        .backend = CReader::BackendFeig,
        .anticollisionOffAfterConnect = true,
        .defaultsByConfigReset = true,
        .inventoryBeforeAccess = false,
        .rfSwitchedPerStep = true,
        .hasTrigger = true,
        .fieldByRfOn = false,
        .afterStartCommand = TriggerStep::TriggerOn,
        .afterStopCommand = TriggerStep::TriggerOn,
        .afterStepEnd = TriggerStep::None,
        .afterCommandError = TriggerStep::TriggerOff,
        .afterReadError = TriggerStep::None,
        .retrigger = TriggerStep::TriggerOnWait,
        .epcRead = EpcRead::BankFromWord1,
    },
    BusReader(CReader::BackendHarting, EpcRead::ReadEpcAfterTriggerOff),
    FieldSwitchedReader(CReader::BackendScemtec),
    InventoryFirstReader(CReader::BackendCaen),
    FieldSwitchedReader(CReader::BackendMetratec),
    BusReader(CReader::BackendTervik, EpcRead::ReadEpc),
};

} // namespace

const BackendTraits& TraitsOf(int backend) {
    for (const BackendTraits& traits : kTable) {
        if (traits.backend == backend) {
            return traits;
        }
    }
    return kNone;
}

const BackendTraits& TraitsOf(const CReader& reader) {
    return TraitsOf(reader.GetBackend());
}

std::string MachineEpc(const CReader& reader, std::string_view inventoryText) {
    const ReaderBackend* backend = FindBackend(reader.GetBackend());
    return backend != nullptr ? reader::CanonicalEpc(inventoryText, backend->epcText) : std::string();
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

} // namespace workflows
