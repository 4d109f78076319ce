// The program keeps its texts as 8-bit Windows-1252 strings (degree sign 0xB0); these two functions are the
// only crossing between them and wx's wide strings.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace cp1252 {

// 8-bit text as a wx string. Texts holding one of the five bytes that Windows-1252 leaves undefined are read
// as ISO-8859-1, so no text ever comes back empty.
wxString ToWx(std::string_view text);

// wx string as 8-bit text; characters that neither code page holds become '?'.
std::string FromWx(const wxString& text);

} // namespace cp1252
