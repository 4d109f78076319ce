// UTF-8 texts of our code and the wide texts of the Win32 API. Paths are UTF-8 in the application and become
// wide only here, so that no name ever passes through the ANSI code page.
#pragma once

#include <string>

namespace platform {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// The folder that holds the running .exe, without a trailing backslash; empty when the system does not say.
std::wstring ProgramFolder();

// The words of the system's error `code` (GetLastError), without the line end.
std::string SystemErrorText(unsigned long code);

} // namespace platform
