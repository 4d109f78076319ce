// The files users keep, through the wide-character API: UTF-8 paths become wide here, never ANSI; every file
// is binary, so line ends stay as written.
#include "FileBytes.h"

#include <algorithm>
#include <atomic>

#include <windows.h>

#include "WideText.h"

namespace {

std::string ErrorText() {
    return platform::SystemErrorText(::GetLastError());
}

std::string ErrorText(DWORD error) {
    return platform::SystemErrorText(error);
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// Closes a handle when it goes out of scope.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    bool Close() {
        const bool closed = !Valid() || ::CloseHandle(h) != 0;
        h = INVALID_HANDLE_VALUE;
        return closed;
    }
};

std::string WriteAll(HANDLE file, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + written, piece, &n, nullptr)) {
            return ErrorText();
        }
        if (n == 0) {
            return "nothing could be written";
        }
        written += n;
    }
    return {};
}

// A disk file, not a device (NUL, CON, a COM port) or a pipe.
bool IsDiskFile(HANDLE file) {
    return ::GetFileType(file) == FILE_TYPE_DISK;
}

// What `path` names: nothing yet, a folder, or something else that opens.
enum class Kind { Missing, Folder, Other };

Kind KindOf(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Kind::Missing;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::Other;
}

// A new file beside `target` that no other writer uses: ".NAME.PID-N.tmp".
HANDLE CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = LastSeparator(target);
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int tries = 0; tries < 100; ++tries) {
        temporary = folder + "." + name + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                    std::to_string(counter++) + ".tmp";
        HANDLE file = ::CreateFileW(platform::WideFromUtf8(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

std::string WriteFileBytes(const std::string& path, const std::string& content) {
    const std::wstring wide = platform::WideFromUtf8(path);
    const Kind kind = KindOf(wide);
    if (kind == Kind::Folder) {
        return ErrorText(ERROR_ACCESS_DENIED);
    }
    if (kind == Kind::Other) {
        Handle existing(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (existing.Valid() && !IsDiskFile(existing.h)) {
            std::string error = WriteAll(existing.h, content);
            if (!existing.Close() && error.empty()) {
                error = ErrorText();
            }
            return error;
        }
    }
    std::string temporary;
    Handle file(CreateTemporaryBeside(path, temporary));
    if (!file.Valid()) {
        return ErrorText();
    }
    std::string error = WriteAll(file.h, content);
    if (error.empty() && !::FlushFileBuffers(file.h)) {
        error = ErrorText();
    }
    if (!file.Close() && error.empty()) {
        error = ErrorText();
    }
    const std::wstring wideTemporary = platform::WideFromUtf8(temporary);
    if (error.empty() && !::MoveFileExW(wideTemporary.c_str(), wide.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ErrorText();
    }
    if (!error.empty()) {
        ::DeleteFileW(wideTemporary.c_str());
    }
    return error;
}

std::string AppendFileLine(const std::string& path, std::string_view header, std::string_view line) {
    const std::wstring wide = platform::WideFromUtf8(path);
    if (KindOf(wide) == Kind::Folder) {
        return ErrorText(ERROR_ACCESS_DENIED);
    }
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return ErrorText();
    }
    if (!IsDiskFile(file.h)) {
        std::string error = line.empty() ? std::string() : WriteAll(file.h, std::string(line) + "\n");
        if (!file.Close() && error.empty()) {
            error = ErrorText();
        }
        return error;
    }
    // Another of our programs appending to the same file waits, so that a cut back never takes its row.
    OVERLAPPED whole{};
    const bool locked = ::LockFileEx(file.h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    std::string error;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.h, &size)) {
        error = ErrorText();
    }
    std::string bytes;
    if (error.empty()) {
        if (size.QuadPart == 0) {
            bytes.append(header).append("\n");
        } else {
            char last = '\n';
            DWORD got = 0;
            OVERLAPPED at{};
            const ULONGLONG lastOffset = static_cast<ULONGLONG>(size.QuadPart - 1);
            at.Offset = static_cast<DWORD>(lastOffset & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(lastOffset >> 32);
            if (!::ReadFile(file.h, &last, 1, &got, &at)) {
                error = ErrorText();
            } else if (got != 1) {
                error = "the file's last byte cannot be read";
            } else if (last != '\n') {
                bytes = "\n";
            }
        }
    }
    if (!line.empty()) {
        bytes.append(line).append("\n");
    }
    if (error.empty() && !bytes.empty()) {
        LARGE_INTEGER end{};
        if (!::SetFilePointerEx(file.h, size, nullptr, FILE_BEGIN)) {
            error = ErrorText();
        }
        if (error.empty()) {
            error = WriteAll(file.h, bytes);
        }
        if (error.empty() && !::FlushFileBuffers(file.h)) {
            error = ErrorText();
        }
        if (!error.empty() && ::SetFilePointerEx(file.h, size, &end, FILE_BEGIN) && ::SetEndOfFile(file.h)) {
            ::FlushFileBuffers(file.h);
        }
    }
    if (locked) {
        OVERLAPPED again{};
        ::UnlockFileEx(file.h, 0, MAXDWORD, MAXDWORD, &again);
    }
    if (!file.Close() && error.empty()) {
        error = ErrorText();
    }
    return error;
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& content) {
    const std::wstring wide = platform::WideFromUtf8(path);
    if (KindOf(wide) == Kind::Folder) {
        return "not a regular file";
    }
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return ErrorText();
    }
    if (!IsDiskFile(file.h)) {
        return "not a regular file";
    }
    char buffer[4096];
    while (content.size() <= maxBytes) {
        DWORD n = 0;
        if (!::ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) {
            return ErrorText();
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, n);
    }
    return {};
}

std::optional<std::time_t> FileModifiedTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(platform::WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    // 100 ns steps since 1601-01-01; the Unix epoch is 11644473600 s later.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
    return static_cast<std::time_t>(ticks / 10000000ULL) - static_cast<std::time_t>(11644473600LL);
}
