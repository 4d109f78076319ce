// "Tag Inventory" page: find the tag once or continuously, show its EPC and TID, reset the reader.
#include "CReader.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

namespace workflows {

void CInventoryWorkflow::Start() {
    m_reader.RfOn();
    m_reader.TriggerOnWait();
}

void CInventoryWorkflow::ClearDisplay() {
    Show(ViewField::Epc, "");
    m_view.ShowIcon(ViewField::Epc, TagIcon::Search);
    Show(ViewField::Tid, "");
    m_view.ShowIcon(ViewField::Tid, TagIcon::Search);
    m_view.ShowProgress(0, 2);
}

CInventoryWorkflow::Outcome CInventoryWorkflow::Step(bool continuous) {
    ClearDisplay();
    m_state.m_fewInventoryAttempts = continuous;
    Show(ViewField::Epc, "Searching...");

    Outcome outcome;
    m_reader.TriggerOff();
    outcome.result = Inventory();
    outcome.found = outcome.result == 0;
    if (outcome.found) {
        Show(ViewField::Epc, BufferText(m_state.m_epcText));
        m_view.ShowIcon(ViewField::Epc, TagIcon::Found);
    } else {
        Show(ViewField::Epc, "Not Found");
        m_view.ShowIcon(ViewField::Epc, TagIcon::Fail);
    }
    m_view.ShowProgress(1, 2);

    if (outcome.found) {
        Show(ViewField::Tid, "Searching...");
        outcome.result = m_reader.ReadTid(m_state.m_tidText);
        outcome.tidRead = outcome.result == 0;
        m_view.ShowText(ViewField::Tid, outcome.tidRead ? BufferText(m_state.m_tidText) : "Not Found");
        m_view.ShowIcon(ViewField::Tid, outcome.tidRead ? TagIcon::Found : TagIcon::Fail);
    }
    m_view.ShowProgress(2, 2);

    if (!continuous) {
        m_reader.TriggerOff();
    }
    return outcome;
}

bool CInventoryWorkflow::ReaderDefault() {
    ClearDisplay();
    Show(ViewField::Epc, "Reader Reset...");
    bool failed = !m_state.m_connected;
    if (!failed) {
        failed = (TraitsOf(m_reader).defaultsByConfigReset ? m_reader.ResetConfigEeprom()
                                                           : m_reader.ResetReader()) != 0;
    }
    m_view.ShowProgress(1, 2);
    m_view.Wait(kReaderResetPauseMs);
    Show(ViewField::Epc, failed ? "Reader Reset - Error" : "Reader set to default status");
    if (failed) {
        m_view.ShowIcon(ViewField::Epc, TagIcon::Fail);
    }
    m_view.ShowProgress(2, 2);
    return !failed;
}

} // namespace workflows
