// Writes a file byte for byte (the memory dump, the report).
#pragma once

#include <string>

// Creates (or truncates) `path` with read and write permission for everybody (less the umask) and writes
// `content` without any translation. Returns an empty text on success, otherwise what went wrong.
std::string WriteFileBytes(const std::string& path, const std::string& content);
