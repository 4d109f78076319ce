// Support for tests that drive the real windows under a virtual display (xvfb-run -a).
//
// Link the object library `gui_test_support` (it brings its own main()):
//   tagmeter_add_test(my_gui_tests SOURCES MyTests.cpp LIBS gui_test_support tagmeter_shell LABELS gui)
//
// The main() starts wx without a window manager, turns every wx assert into a test failure, and runs the
// tests; with --gtest_list_tests it lists them without needing a display. Tests that type real keys need the
// keyboard focus to themselves: X servers shared by parallel test processes move focus and deliver key
// presses to whichever window is under the pointer. Such a test program asks for an X server of its own,
// started by main() before wx and ended with it, by declaring at namespace scope:
//   const bool kOwnDisplay = guitest::UseOwnDisplay();
// Use the fixture guitest::GuiTest:
// it closes every window a test leaves open and deletes it before the next test.
//
// Driving the windows (each sends the event that the real control sends, to the control's own handler chain):
//   guitest::Click(button)                 button click
//   guitest::Click(checkBox)               toggles the box and sends its click
//   guitest::ClickTool(toolBar, id)        toggles a check tool and sends its command
//   guitest::ChooseMenuItem(item)          toggles a check item and sends its menu command
//   guitest::PressKey(window, key, mods)   real key press through the X server (XTEST), e.g. F1 or Alt+F4
//   guitest::CloseWindow(window)           close box: sends the close event
// Modal dialogs block the call that opens them; arrange what to do inside before opening:
//   guitest::OnNextModal([&](wxDialog& d) { ...; guitest::Click(okButton); });
// The body runs inside the dialog's own event loop; if it returns with the dialog still open, the dialog is
// closed with its close box so the test never hangs. Native message boxes are answered with wxTEST_DIALOG
// from <wx/testing.h> instead. Waiting: guitest::WaitUntil(condition, timeout) runs the event loop (timers
// fire) until the condition holds. Reading back: guitest::Text(...) gives a control's text or label as 8-bit
// Windows-1252, as the program keeps its texts; guitest::Shows(bitmap, "ICO_...") compares a shown picture
// with a resource, pixel by pixel.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace guitest {

using namespace std::chrono_literals;

// Asks main() to run the tests on an X server of their own; returns true, for use in a static initialiser.
bool UseOwnDisplay();
// Whether a test program asked for its own X server.
bool WantsOwnDisplay();

class GuiTest : public ::testing::Test {
protected:
    void TearDown() override;
};

// Runs the event loop until `done` holds or `timeout` passes; returns whether it holds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
// Runs the event loop for `duration`.
void Pump(std::chrono::milliseconds duration);

void Click(wxButton* button);
void Click(wxCheckBox* box);
void ClickTool(wxToolBar* toolBar, int id);
void ChooseMenuItem(wxMenuItem* item);
// Moves the pointer over `window` (focus follows it without a window manager), waits until its top-level
// window is active and types the key with the modifiers (wxMOD_ALT, ...). Returns false when the X server
// cannot simulate input or the window does not get the focus.
bool PressKey(wxWindow* window, int keyCode, int modifiers = wxMOD_NONE);
void CloseWindow(wxWindow* window);

void OnNextModal(std::function<void(wxDialog&)> body);
// The dialog now running modally, or null.
wxDialog* ModalDialog();

std::string Text(const wxTextCtrl* field);
std::string Text(const wxWindow* window); // label
std::string ToolTip(const wxWindow* window);

// Whether `shown` has the pixels of resource `name` drawn at the same size.
bool Shows(const wxBitmap& shown, const char* name);
bool Shows(const wxStaticBitmap* picture, const char* name);
bool ToolShows(const wxToolBar* toolBar, int id, const char* name);

} // namespace guitest
