// Writes a file byte for byte (the memory dump, the report, the files users save).
#pragma once

#include <string>
#include <string_view>

// Creates (or truncates) `path` with read and write permission for everybody (less the umask) and writes
// `content` without any translation. Returns an empty text on success, otherwise what went wrong.
std::string WriteFileBytes(const std::string& path, const std::string& content);

// Writes all of `bytes` to the open file `fd`, going on after interrupted or partial writes. Returns an empty
// text on success, otherwise what went wrong.
std::string WriteAllBytes(int fd, std::string_view bytes);
