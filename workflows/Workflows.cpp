#include "Workflows.h"

#include <vector>

#include "CReader.h"
#include "ReaderResults.h"
#include "WorkflowSupport.h"

namespace workflows {

bool ReaderFailed(int32_t result) {
    return result != 0 && result != reader::kResultNotSupported;
}

void CWorkflow::Show(ViewField field, std::string_view text) {
    m_view.ShowText(field, text);
    m_view.Repaint();
}

int32_t FindTag(CReader& reader, CWorkflowState& state) {
    const int32_t result = reader.Inventory(
        state.m_epcText, state.m_fewInventoryAttempts ? CReader::Attempts::Few : CReader::Attempts::Full);
    state.m_tagEpc = result == 0 ? MachineEpc(reader, BufferText(state.m_epcText)) : std::string();
    return result;
}

CheckedWrite WriteWordChecked(CReader& reader, int bank, int word, uint16_t value) {
    CheckedWrite written;
    written.result = reader.WriteBank(bank, word, value);
    if (written.result != 0) {
        return written;
    }
    written.wrote = true;
    // The reader puts the word at its address.
    std::vector<int32_t> words(static_cast<size_t>(word) + 1, 0);
    written.result = reader.ReadBank(words.data(), bank, word, 1);
    if (written.result != 0) {
        return written;
    }
    const auto found = static_cast<uint16_t>(words[static_cast<size_t>(word)]);
    if (found != value) {
        written.result = kResultNotKept;
        written.found = found;
        reader.Log("  Word %03X of bank %02X reads %04X after %04X was written: the tag did not keep it\n",
                   word, bank, found, value);
    }
    return written;
}

int32_t CWorkflow::Inventory() {
    return FindTag(m_reader, m_state);
}

const char* MeasurementFailureText(MeasurementFailure failure) {
    switch (failure) {
    case MeasurementFailure::None:
        return "";
    case MeasurementFailure::NotConnected:
        return "No Reader connected";
    case MeasurementFailure::Inventory:
        return "Reading Inventory - Error";
    case MeasurementFailure::StartCommand:
        return "Start Monitor - Error";
    case MeasurementFailure::StopCommand:
        return "Stop Monitor - Error";
    case MeasurementFailure::TidRead:
        return "Reading TID Bank - Error";
    case MeasurementFailure::ReservedRead:
        return "Reading RESERVED Bank - Error";
    case MeasurementFailure::Interrupted:
        return "Measurement interrupted";
    }
    return "";
}

} // namespace workflows
