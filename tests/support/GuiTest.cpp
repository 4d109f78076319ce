/*
 * Simulates user input on real wx windows and reads back what they show. Clicks and menu choices
 * are sent as events straight to the control's handlers, while key presses go through the X server
 * and so need pointer, focus and activation first. Waiting is done by turning the event loop in
 * short rounds, which keeps timers firing. Such a timer runs a test's body inside a modal dialog;
 * these timers live in a shared list that the fixture's tear-down empties after destroying
 * leftover windows.
 */
#include "GuiTest.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "Cp1252.h"
#include "Resources.h"

namespace guitest {

namespace {

// Waits for a modal dialog to come up, then runs the test's body inside its event loop.
class ModalWatcher : public wxTimer {
public:
    explicit ModalWatcher(std::function<void(wxDialog&)> body) : m_body(std::move(body)) {}

    void Notify() override {
        wxDialog* dialog = ModalDialog();
        if (!dialog || m_ran) {
            return;
        }
        // Marked and stopped before the body runs: a body that pumps events would otherwise let
        // the timer fire again and enter itself a second time.
        m_ran = true;
        Stop();
        m_body(*dialog);
        if (dialog->IsModal()) {
            ADD_FAILURE() << "the dialog was still open after the test's body; closing it";
            CloseWindow(dialog);
        }
    }

private:
    std::function<void(wxDialog&)> m_body;
    bool m_ran = false;
};

// Owns the watchers until TearDown. A watcher that has fired stays in the list, so no timer is
// deleted from within its own Notify.
std::vector<std::unique_ptr<ModalWatcher>>& Watchers() {
    static std::vector<std::unique_ptr<ModalWatcher>> watchers;
    return watchers;
}

void RunEventsOnce() {
    // With true, a call made while another Yield is running returns quietly instead of asserting.
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle(); // also deletes windows whose destruction was deferred
}

} // namespace

namespace {
// A function-local static, so it is ready even when a static initialiser in another source file
// sets it before main().
bool& OwnDisplayWanted() {
    static bool wanted = false;
    return wanted;
}
} // namespace

bool UseOwnDisplay() {
    OwnDisplayWanted() = true;
    return true;
}

bool WantsOwnDisplay() {
    return OwnDisplayWanted();
}

void GuiTest::TearDown() {
    // Destroy() on a top-level window is normally deferred until idle time, so each round destroys
    // and then pumps. Five rounds bound the wait if a window refuses to go.
    for (int round = 0; round < 5 && !wxTopLevelWindows.empty(); ++round) {
        for (wxWindow* window : wxTopLevelWindows) {
            if (!window->IsBeingDeleted()) {
                window->Destroy();
            }
        }
        Pump(20ms);
    }
    // Drops watchers that never met a dialog, which would otherwise run their body in a later
    // test's dialog.
    Watchers().clear();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Asked once more at the deadline, so a condition that has just come true still
            // counts. `done` can therefore run twice in a row, even with a zero timeout.
            return done();
        }
        RunEventsOnce();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void Pump(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // The loop tests the time last, so even a zero duration runs the events once.
    do {
        RunEventsOnce();
        std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < deadline);
}

void Click(wxButton* button) {
    // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_TRUE(button->IsEnabled()) << "clicked a disabled button";
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void Click(wxCheckBox* box) {
    ASSERT_TRUE(box->IsEnabled()) << "clicked a disabled check box";
    // SetValue changes the box without sending an event, so the event is built by hand afterwards
    // and carries the new state.
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->ProcessWindowEvent(event);
}

void ClickTool(wxToolBar* toolBar, int id) {
    wxToolBarToolBase* tool = toolBar->FindById(id);
    ASSERT_NE(tool, nullptr) << "no tool " << id;
    ASSERT_TRUE(tool->IsEnabled()) << "clicked disabled tool " << id;
    bool toggled = false;
    if (tool->CanBeToggled()) {
        toggled = !tool->IsToggled();
        toolBar->ToggleTool(id, toggled);
    }
    toolBar->OnLeftClick(id, toggled);
}

void ChooseMenuItem(wxMenuItem* item) {
    ASSERT_TRUE(item->IsEnabled()) << "chose a disabled menu item";
    // -1 tells SendEvent that the item has no check state; checkable items pass 0 or 1, read back
    // after the change.
    int checked = -1;
    if (item->IsCheckable()) {
        item->Check(!item->IsChecked());
        checked = item->IsChecked() ? 1 : 0;
    }
    item->GetMenu()->SendEvent(item->GetId(), checked);
}

bool PressKey(wxWindow* window, int keyCode, int modifiers) {
    window->Raise();
    Pump(50ms);
    wxUIActionSimulator input;
    const wxRect area = window->GetScreenRect();
    if (!input.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2)) {
        return false;
    }
    // Lets the window handle the pointer's arrival before focus is requested.
    Pump(50ms);
    window->SetFocus();
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    if (!topLevel || !WaitUntil([&] { return topLevel->IsActive(); }, 2s)) {
        return false;
    }
    Pump(50ms);
    const bool sent = input.Char(keyCode, modifiers);
    // Gives the key time to travel through the X server and reach its handlers before the caller
    // looks at the result. `sent` says only that the key was simulated, not that anything handled
    // it.
    Pump(50ms);
    return sent;
}

void CloseWindow(wxWindow* window) {
    // false leaves the close handler free to veto, so the window may stay open.
    window->Close(false);
}

void OnNextModal(std::function<void(wxDialog&)> body) {
    Watchers().push_back(std::make_unique<ModalWatcher>(std::move(body)));
    // Checks every 20 ms, and keeps firing once the dialog's own event loop has taken over from
    // the blocked caller.
    Watchers().back()->Start(20);
}

wxDialog* ModalDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        // dynamic_cast, not wxDynamicCast: the macro static_casts to wxDialog before it checks the class, a
        // downcast to a type the object may not have.
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && !dialog->IsBeingDeleted()) {
            return dialog;
        }
    }
    return nullptr;
}

std::string Text(const wxTextCtrl* field) {
    return cp1252::FromWx(field->GetValue());
}

std::string Text(const wxWindow* window) {
    return cp1252::FromWx(window->GetLabel());
}

std::string ToolTip(const wxWindow* window) {
    const wxToolTip* tip = window->GetToolTip();
    return tip ? cp1252::FromWx(tip->GetTip()) : std::string();
}

bool Shows(const wxBitmap& shown, const char* name) {
    if (!shown.IsOk()) {
        return false;
    }
    const wxBitmap expected = resources::Bitmap(name, shown.GetSize());
    if (!expected.IsOk()) {
        return false;
    }
    const wxImage a = shown.ConvertToImage();
    const wxImage b = expected.ConvertToImage();
    // Equal size and equal presence of alpha must be settled first: the comparisons below read
    // both buffers with one length.
    if (a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha()) {
        return false;
    }
    // RGB and alpha are separate buffers: a 16x16 picture has 256 pixels, so 768 colour bytes and
    // 256 alpha bytes are compared.
    const size_t pixels = static_cast<size_t>(a.GetWidth()) * a.GetHeight();
    if (std::memcmp(a.GetData(), b.GetData(), pixels * 3) != 0) {
        return false;
    }
    return !a.HasAlpha() || std::memcmp(a.GetAlpha(), b.GetAlpha(), pixels) == 0;
}

bool Shows(const wxStaticBitmap* picture, const char* name) {
    return Shows(picture->GetBitmap(), name);
}

bool ToolShows(const wxToolBar* toolBar, int id, const char* name) {
    const wxToolBarToolBase* tool = toolBar->FindById(id);
    return tool && Shows(tool->GetNormalBitmap(), name);
}

} // namespace guitest
