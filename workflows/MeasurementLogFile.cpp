#include "MeasurementLogFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileBytes.h"
#include "MeasurementLog.h"

namespace workflows {

namespace {

std::string ErrorText() {
    return std::strerror(errno);
}

// The folder's entry of a new file reaches the disk only when the folder itself is synced.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Appends one line, preceded by the header when the file is new or empty. A last line left incomplete (a
// crash in the middle of a row) is ended first, so the new row never continues it. Returns what went wrong.
std::string AppendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return ErrorText();
    }
    std::string error;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = ErrorText();
    } else if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
    }
    std::string bytes;
    if (error.empty()) {
        if (info.st_size == 0) {
            bytes = std::string(kMeasurementLogHeader) + "\n";
        } else {
            char last = '\n';
            if (::pread(fd, &last, 1, info.st_size - 1) != 1) {
                error = ErrorText();
            } else if (last != '\n') {
                bytes = "\n";
            }
        }
    }
    if (error.empty()) {
        error = WriteAllBytes(fd, bytes + line + "\n");
    }
    if (error.empty() && ::fsync(fd) != 0) {
        error = ErrorText();
    }
    if (::close(fd) != 0 && error.empty()) {
        error = ErrorText();
    }
    if (error.empty() && info.st_size == 0) {
        SyncFolderOf(path);
    }
    return error;
}

} // namespace

CMeasurementLogFile::Outcome CMeasurementLogFile::Append(const MeasurementRecord& record) {
    Outcome outcome;
    if (!record.Succeeded()) {
        return outcome;
    }
    const std::string error = AppendLine(m_path, MeasurementLogRow(record));
    outcome.written = error.empty();
    if (error != m_failure) {
        outcome.notice =
            error.empty() ? m_path + " is written again" : m_path + " could not be written: " + error;
    }
    m_failure = error;
    return outcome;
}

} // namespace workflows
