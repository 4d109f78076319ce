// Writes the memory dump file byte for byte.
#pragma once

#include <string>

// Creates (or truncates) `path` with read and write permission for everybody (less the umask) and writes
// `content` without any translation. Returns an empty text on success, otherwise what went wrong.
std::string WriteMemoryDumpFile(const std::string& path, const std::string& content);
