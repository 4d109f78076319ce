#include "Cp1252.h"

#include <wx/strconv.h>

namespace cp1252 {

namespace {

wxCSConv& Converter() {
    static wxCSConv converter(wxFONTENCODING_CP1252);
    return converter;
}

} // namespace

wxString ToWx(std::string_view text) {
    if (text.empty()) {
        return wxString();
    }
    wxString converted(text.data(), Converter(), text.size());
    if (converted.empty()) {
        converted = wxString(text.data(), wxConvISO8859_1, text.size());
    }
    return converted;
}

std::string FromWx(const wxString& text) {
    if (text.empty()) {
        return std::string();
    }
    const wxScopedCharBuffer whole = text.mb_str(Converter());
    if (whole.length() > 0) {
        return std::string(whole.data(), whole.length());
    }
    // One character has no 8-bit form: convert the others one by one.
    std::string result;
    result.reserve(text.length());
    for (wxUniChar ch : text) {
        const wxString single(ch);
        const wxScopedCharBuffer one = single.mb_str(Converter());
        if (one.length() == 1) {
            result += one.data()[0];
        } else if (ch.GetValue() <= 0xFF) {
            result += static_cast<char>(ch.GetValue());
        } else {
            result += '?';
        }
    }
    return result;
}

} // namespace cp1252
