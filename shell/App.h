// The application object: creates the main window and shows it, and closes it as File > Exit does when the
// system asks (SIGINT, SIGTERM, SIGHUP; on Windows a console's close and the end of the session).
#pragma once

#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/weakref.h>

#include "MainFrame.h"

class CModalDialogs;

class app : public wxApp {
public:
    app();
    ~app() override;

    bool OnInit() override;
    int OnExit() override;

    // A close request from outside, on the GUI thread: the window closes as File > Exit does, once no dialog
    // of it runs any more.
    void TakeCloseRequest(const std::string& what);

private:
    void CloseWhenNoDialogRuns();
    // The session ends (Windows): it is not held up; its end closes the window at once.
    void OnQueryEndSession(wxCloseEvent& event);
    void OnEndSession(wxCloseEvent& event);

    wxWeakRef<CMainFrame> m_frame;
    std::unique_ptr<CModalDialogs> m_dialogs;
    bool m_closeRequested = false;
};

wxDECLARE_APP(app);
