// Writes the files users keep byte for byte: whole files (the memory dump, the report, the settings, the
// files users save) and the rows of the measurement logs, so that a full disk or a crash never leaves part of
// either. Paths are UTF-8 on every platform (Windows: opened through the wide-character API; '/' and '\\'
// both separate folders there).
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Replaces `path` whole with `content`, without any translation: the bytes go to a temporary file in the same
// folder, which is synced and renamed over `path`, and the folder is synced, so that a full disk or a crash
// leaves the earlier file whole. A new file gets read and write permission for everybody (less the umask), an
// existing one keeps its permissions; a symbolic link keeps pointing at the file it names, which is replaced.
// Windows: the rename is MoveFileExW with replace and write-through (a rename onto an existing file fails
// there); the new file takes its folder's permissions, and a link is replaced by the file.
// A device or a pipe is written in place (a pipe without a reader fails at once). Returns an empty text on
// success, otherwise what went wrong; the temporary file is gone either way.
std::string WriteFileBytes(const std::string& path, const std::string& content);

// Appends `line` and a line end to `path` and syncs it to the disk before returning. A new or empty file gets
// `header` and a line end first; a last line left unfinished (a power cut in the middle of a row) is ended
// first. When the append fails, the file is cut back to the size it had, so no part of it stays. An empty
// `line` appends nothing but the header or that line end. A device or a pipe gets the line alone, written in
// place. Returns an empty text on success, otherwise what went wrong.
std::string AppendFileLine(const std::string& path, std::string_view header, std::string_view line);

// Reads `path` into `content` when it is a regular file, stopping once more than `maxBytes` are in (so the
// caller can tell a file that is too large): a pipe or a device in its place is not read (it could keep the
// caller waiting). Returns an empty text on success, otherwise what went wrong.
std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& content);

// The first line of the regular file `path` without its line end, read no further than a few kilobytes; empty
// when the file is missing, empty, unreadable or no regular file.
std::string FirstLineOf(const std::string& path);

// When `path` was last modified, in whole seconds; empty when it cannot be told.
std::optional<std::time_t> FileModifiedTime(const std::string& path);
