// Small display and reader helpers shared by the workflow handlers of the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class wxTextCtrl;
class wxStaticBitmap;
class wxWindow;

namespace workflows {

// Replaces a text control's content with 8-bit text.
void SetText(wxTextCtrl* control, std::string_view text);
// Replaces the content and repaints `frame` at once, so the text shows during the blocking call that follows.
void ShowNow(wxWindow* frame, wxTextCtrl* control, std::string_view text);
// Shows an icon of the program's resources at 32 x 32 pixels.
void ShowIcon(wxStaticBitmap* bitmap, const char* resourceName);
// A text control's content as 8-bit text.
std::string TextOf(const wxTextCtrl* control);

// The text a reader operation wrote into a caller's buffer, never reading past the buffer.
template <size_t N> std::string_view BufferText(const char (&buffer)[N]) {
    size_t length = 0;
    while (length < N && buffer[length] != '\0') {
        ++length;
    }
    return {buffer, length};
}

// The reader object takes word arrays as int32; the tag image keeps the same 32-bit entries unsigned.
inline int32_t* ReaderWords(uint32_t* words) {
    return reinterpret_cast<int32_t*>(words);
}

// Blocks the GUI thread, as the reader's own waits do.
void Wait(int milliseconds);

std::tm LocalTimeNow();

} // namespace workflows
