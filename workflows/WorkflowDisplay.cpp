#include "WorkflowDisplay.h"

#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Cp1252.h"
#include "Resources.h"

namespace workflows {

void SetText(wxTextCtrl* control, std::string_view text) {
    control->SetValue(cp1252::ToWx(text));
}

void ShowNow(wxWindow* frame, wxTextCtrl* control, std::string_view text) {
    SetText(control, text);
    frame->Update();
}

void ShowIcon(wxStaticBitmap* bitmap, const char* resourceName) {
    bitmap->SetBitmap(resources::Bundle(resourceName, wxSize(32, 32)));
}

std::string TextOf(const wxTextCtrl* control) {
    return cp1252::FromWx(control->GetValue());
}

void Wait(int milliseconds) {
    if (milliseconds > 0) {
        wxMilliSleep(static_cast<unsigned long>(milliseconds));
    }
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace workflows
