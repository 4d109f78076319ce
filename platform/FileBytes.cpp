#include "FileBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of `bytes` to the open file `fd`, going on after interrupted or partial writes. Returns an empty
// text on success, otherwise what went wrong.
std::string WriteAllBytes(int fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::strerror(errno);
        }
        written += static_cast<size_t>(n);
    }
    return {};
}

std::string ErrorText() {
    return std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new name's entry in its folder reaches the disk only when the folder itself is synced. Some file systems
// cannot sync a folder; the file's own bytes are synced all the same.
void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Opens a device or a pipe for writing without waiting for a pipe's reader, then writes as usual.
int OpenInPlace(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

std::string WriteInPlace(const std::string& path, std::string_view bytes, int flags) {
    const int fd = OpenInPlace(path, flags);
    if (fd < 0) {
        return ErrorText();
    }
    std::string error = WriteAllBytes(fd, bytes);
    if (::close(fd) != 0 && error.empty()) {
        error = ErrorText();
    }
    return error;
}

// The file a path names, through any symbolic links; the path itself when it names nothing yet.
std::string ResolvedPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A new file beside `target` that no other writer uses: ".NAME.PID-N.tmp".
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int tries = 0; tries < 100; ++tries) {
        temporary =
            folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

std::string WriteFileBytes(const std::string& path, const std::string& content) {
    const std::string target = ResolvedPath(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return WriteInPlace(target, content, O_TRUNC);
    }
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0) {
        return ErrorText();
    }
    std::string error;
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        error = ErrorText();
    }
    if (error.empty()) {
        error = WriteAllBytes(fd, content);
    }
    if (error.empty() && ::fsync(fd) != 0) {
        error = ErrorText();
    }
    if (::close(fd) != 0 && error.empty()) {
        error = ErrorText();
    }
    if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = ErrorText();
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncFolderOf(target);
    return {};
}

std::string AppendFileLine(const std::string& path, std::string_view header, std::string_view line) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return line.empty() ? std::string() : WriteInPlace(path, std::string(line) + "\n", O_APPEND);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return ErrorText();
    }
    // Another of our programs appending to the same file waits, so that a cut back never takes its row.
    ::flock(fd, LOCK_EX);
    std::string error;
    if (::fstat(fd, &info) != 0) {
        error = ErrorText();
    } else if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
    }
    std::string bytes;
    if (error.empty()) {
        if (info.st_size == 0) {
            bytes.append(header).append("\n");
        } else {
            char last = '\n';
            if (::pread(fd, &last, 1, info.st_size - 1) != 1) {
                error = ErrorText();
            } else if (last != '\n') {
                bytes = "\n";
            }
        }
    }
    if (!line.empty()) {
        bytes.append(line).append("\n");
    }
    if (error.empty() && !bytes.empty()) {
        error = WriteAllBytes(fd, bytes);
        if (error.empty() && ::fsync(fd) != 0) {
            error = ErrorText();
        }
        if (!error.empty() && ::ftruncate(fd, info.st_size) == 0) {
            ::fsync(fd);
        }
    }
    if (::close(fd) != 0 && error.empty()) {
        error = ErrorText();
    }
    if (error.empty() && info.st_size == 0) {
        SyncFolderOf(path);
    }
    return error;
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    char buffer[4096];
    while (error.empty() && content.size() <= maxBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno != EINTR) {
                error = ErrorText();
            }
            continue;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return error;
}

std::optional<std::time_t> FileModifiedTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mtime;
}
