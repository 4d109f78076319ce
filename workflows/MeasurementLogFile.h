// Appends the rows of the measurement log to its file as the measurements come: each row is on the disk
// before Append returns, so a crash or a power cut loses at most the row being written, and a row that could
// not be written whole leaves nothing of itself.
#pragma once

#include <string>

#include "MeasurementRecord.h"

namespace workflows {

class CMeasurementLogFile {
public:
    explicit CMeasurementLogFile(std::string path) : m_path(std::move(path)) {}

    struct Outcome {
        bool written = false;
        // A line for the user when the file stops being writable or the reason changes, and when it is
        // written again; empty while nothing changed.
        std::string notice;
    };

    // Appends the row of a successful step (a failed one writes nothing), creating the file with its header
    // when it is missing or empty.
    Outcome Append(const MeasurementRecord& record);

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_failure; // why the last row could not be written; empty while rows are written
};

} // namespace workflows
