#include "Workflows.h"

#include "CReader.h"
#include "ReaderResults.h"

namespace workflows {

bool ReaderFailed(int32_t result) {
    return result != 0 && result != reader::kResultNotSupported;
}

void CWorkflow::Show(ViewField field, std::string_view text) {
    m_view.ShowText(field, text);
    m_view.Repaint();
}

int32_t CWorkflow::Inventory() {
    return m_reader.Inventory(m_state.m_epcText, m_state.m_fewInventoryAttempts ? CReader::Attempts::Few
                                                                                : CReader::Attempts::Full);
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
