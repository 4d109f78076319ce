// "Get Monitor Results": read the whole tag, write the memory dump file and show the monitor results report.
#include "CReader.h"
#include "FileBytes.h"
#include "MonitorReport.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

namespace workflows {

void CMonitorResults::ClearTagImage() {
    m_state.ClearWords();
    m_view.ShowText(ViewField::MonitorStatus, "");
}

CMonitorResults::Outcome CMonitorResults::Run(const std::string& dumpPath) {
    Outcome outcome;
    ClearTagImage();
    m_view.ShowText(ViewField::Results, "");
    if (!m_state.m_connected) {
        outcome.failure = "No Reader connected";
        outcome.result = reader::kResultNotConnected;
        m_view.ShowText(ViewField::Results, outcome.failure);
        return outcome;
    }
    const BackendTraits& traits = TraitsOf(m_reader);
    if (traits.inventoryBeforeAccess) {
        outcome.result = Inventory();
        if (outcome.result != 0) {
            outcome.failure = "Reading Inventory - Error";
            m_view.ShowText(ViewField::MonitorStatus, outcome.failure);
            return outcome;
        }
    }
    // Each failed read ends the run: no file, no report.
    auto failed = [&](int32_t result, const char* text) {
        outcome.result = result;
        outcome.failure = text;
        Show(ViewField::Results, text);
        if (m_state.m_rfOn) {
            RunTriggerStep(m_reader, traits.retrigger);
        }
        return outcome;
    };

    Show(ViewField::Results, "Read EPC Bank ...");
    int32_t* epcWords = ReaderWords(m_state.m_epcWords);
    int32_t result = 0;
    switch (traits.epcRead) {
    case EpcRead::ReadEpcAfterTriggerOff:
        m_reader.TriggerOff();
        result = m_reader.ReadEpc(epcWords);
        break;
    case EpcRead::ReadEpc:
        result = m_reader.ReadEpc(epcWords);
        break;
    case EpcRead::BankFromWord1:
        result = m_reader.ReadBank(epcWords, CTagImage::BANK_EPC, 1, CTagImage::EPC_WORD_COUNT - 1);
        break;
    }
    if (result != 0) {
        return failed(result, "Read EPC Bank - Error");
    }
    // The tag's EPC as its own bank holds it: the rows of later measurements name it, whatever form the
    // report gives m_epcText.
    m_state.m_tagEpc = BuildMachineEpc(m_state);

    Show(ViewField::Results, "Read TID Bank ...");
    result =
        m_reader.ReadBank(ReaderWords(m_state.m_tidWords), CTagImage::BANK_TID, 0, CTagImage::TID_WORD_COUNT);
    if (result != 0) {
        return failed(result, "Read TID Bank - Error");
    }
    m_state.DecodeTid();

    Show(ViewField::Results, "Read USER Bank ...");
    // A log that fills the shared area leaves no USER words; nothing is sent then and the step succeeds.
    result =
        m_reader.ReadBank(ReaderWords(m_state.m_userWords), CTagImage::BANK_USER, 0, m_state.m_userWordCount);
    if (result != 0 && m_state.m_userWordCount > 0) {
        return failed(result, "Read USER Bank - Error");
    }

    Show(ViewField::Results, "Reading RESERVED Bank...");
    result = m_reader.ReadBank(ReaderWords(m_state.m_reservedWords), CTagImage::BANK_RESERVED,
                               CTagImage::RESERVED_FIRST_READ_WORD,
                               m_state.m_reservedWordCount - CTagImage::RESERVED_FIRST_READ_WORD);
    if (result != 0) {
        return failed(result, "Reading RESERVED Bank - Error");
    }

    outcome.read = true;
    outcome.result = 0;
    outcome.dumpError = WriteFileBytes(dumpPath, BuildMemoryDump(m_state));
    // Dated as the dump file is, so that the dump reopened later gives this very report.
    const std::optional<std::time_t> written =
        outcome.dumpError.empty() ? FileModifiedTime(dumpPath) : std::nullopt;
    outcome.report = BuildMonitorReport(m_state, LocalTime(written.value_or(std::time(nullptr))));
    std::string shown = outcome.report;
    if (!outcome.dumpError.empty()) {
        const std::string line = dumpPath + " could not be written: " + outcome.dumpError;
        shown += line + "\r\n";
        m_reader.Log("%s\n", line.c_str());
    }
    m_view.ShowText(ViewField::Results, shown);
    m_view.Repaint();
    if (m_state.m_rfOn) {
        RunTriggerStep(m_reader, traits.retrigger);
    } else {
        m_reader.TriggerOff();
    }
    return outcome;
}

} // namespace workflows

namespace workflows {

ReopenedDump ReopenMemoryDump(const std::string& path, CTagImage& tag) {
    ReopenedDump reopened;
    std::string content;
    std::string error = ReadRegularFile(path, kMaxMemoryDumpBytes, content);
    if (error.empty()) {
        CTagImage read;
        error = ParseMemoryDump(content, read);
        const std::optional<std::time_t> written = FileModifiedTime(path);
        if (error.empty() && written) {
            reopened.report = BuildMonitorReport(read, LocalTime(*written));
            reopened.log = CaptureTagLog(read);
            tag = read;
            return reopened;
        }
        if (error.empty()) {
            error = "its time cannot be read";
        }
        reopened.error = path + " is not a memory dump written by this program: " + error;
        return reopened;
    }
    reopened.error = path + " cannot be read: " + error;
    return reopened;
}

} // namespace workflows
