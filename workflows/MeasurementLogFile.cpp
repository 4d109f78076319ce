#include "MeasurementLogFile.h"

#include "FileBytes.h"
#include "MeasurementLog.h"

namespace workflows {

CMeasurementLogFile::Outcome CMeasurementLogFile::Append(const MeasurementRecord& record) {
    Outcome outcome;
    if (!record.Succeeded()) {
        return outcome;
    }
    const std::string row = RowForFile(MeasurementLogRow(record), kMeasurementLogHeader, FirstLineOf(m_path));
    const std::string error = AppendFileLine(m_path, kMeasurementLogHeader, row);
    outcome.written = error.empty();
    if (error != m_failure) {
        outcome.notice =
            error.empty() ? m_path + " is written again" : m_path + " could not be written: " + error;
    }
    m_failure = error;
    return outcome;
}

} // namespace workflows
