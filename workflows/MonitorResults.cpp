// "Results" page: read the whole tag, write "MemoryDump.txt" and show the monitor results report.
#include "Console.h"
#include "Cp1252.h"
#include "MainFrame.h"
#include "MemoryDumpFile.h"
#include "MonitorReport.h"
#include "WorkflowDisplay.h"

using namespace workflows;

namespace {

constexpr int kPageInventory = 0;
constexpr int kPageMeasurement = 1;

// Puts the reader's trigger back the way the RF field switch left it.
void Retrigger(CReader& reader, bool rfOn) {
    if (!rfOn) {
        return;
    }
    const int backend = reader.GetBackend();
    if (backend == CReader::BackendFeig) {
        reader.TriggerOnWait();
    } else if (backend == CReader::BackendHarting || backend == CReader::BackendTervik) {
        reader.TriggerOn();
    }
}

} // namespace

void CMainFrame::ClearTagImage() {
    ClearWords();
    SetText(m_textCtrlMonitorStatus, "");
}

void CMainFrame::OnPageChanged(wxFlatNotebookEvent& event) {
    if (event.GetSelection() == kPageInventory) {
        ClearInventoryDisplay();
    } else if (event.GetSelection() == kPageMeasurement) {
        ClearTagImage();
    }
}

void CMainFrame::OnGetMonitorResults(wxCommandEvent&) {
    ClearTagImage();
    SetText(m_textCtrlResults, "");
    if (!m_connected) {
        SetText(m_textCtrlResults, "No Reader connected");
        return;
    }
    const int backend = m_reader->GetBackend();
    if (backend == CReader::BackendCaen && m_reader->Inventory(m_epcText) != 0) {
        SetText(m_textCtrlMonitorStatus, "Reading Inventory - Error");
        return;
    }
    // Each failed read ends the handler: no file, no report.
    auto fail = [this](const char* text) {
        ShowNow(this, m_textCtrlResults, text);
        Retrigger(*m_reader, m_rfOn);
    };

    ShowNow(this, m_textCtrlResults, "Read EPC Bank ...");
    int32_t result;
    if (backend == CReader::BackendHarting) {
        m_reader->TriggerOff();
        result = m_reader->ReadEpc(ReaderWords(m_epcWords));
    } else if (backend == CReader::BackendTervik) {
        result = m_reader->ReadEpc(ReaderWords(m_epcWords));
    } else {
        result = m_reader->ReadBank(ReaderWords(m_epcWords), BANK_EPC, 1, EPC_WORD_COUNT - 1);
    }
    if (result != 0) {
        return fail("Read EPC Bank - Error");
    }

    ShowNow(this, m_textCtrlResults, "Read TID Bank ...");
    if (m_reader->ReadBank(ReaderWords(m_tidWords), BANK_TID, 0, TID_WORD_COUNT) != 0) {
        return fail("Read TID Bank - Error");
    }
    DecodeTid();

    ShowNow(this, m_textCtrlResults, "Read USER Bank ...");
    // A log that fills the shared area leaves no USER words; nothing is sent then and the step succeeds.
    if (m_reader->ReadBank(ReaderWords(m_userWords), BANK_USER, 0, m_userWordCount) != 0 &&
        m_userWordCount > 0) {
        return fail("Read USER Bank - Error");
    }

    ShowNow(this, m_textCtrlResults, "Reading RESERVED Bank...");
    if (m_reader->ReadBank(ReaderWords(m_reservedWords), BANK_RESERVED, RESERVED_FIRST_READ_WORD,
                           m_reservedWordCount - RESERVED_FIRST_READ_WORD) != 0) {
        return fail("Reading RESERVED Bank - Error");
    }

    const std::string dumpError = WriteMemoryDumpFile(kMemoryDumpFileName, BuildMemoryDump(*this));

    SetText(m_textCtrlResults, "");
    m_textCtrlResults->AppendText(cp1252::ToWx(BuildMonitorReport(*this, LocalTimeNow())));
    if (!dumpError.empty()) {
        const std::string line = std::string(kMemoryDumpFileName) + " could not be written: " + dumpError;
        m_textCtrlResults->AppendText(cp1252::ToWx(line + "\r\n"));
        m_console->AddText(line + "\n");
    }
    Update();
    if (m_rfOn) {
        Retrigger(*m_reader, m_rfOn);
    } else {
        m_reader->TriggerOff();
    }
}
