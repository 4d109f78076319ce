// Layout of the reader console window: tool bar, status bar and the traffic text.
#pragma once

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

// Fixed ids, because tools are bound by number; each has to be unique within the frame.
enum {
    ID_TOOL_PAUSE = 1000,
    ID_TOOL_CLEAR = 1001,
    ID_TOOL_SAVE = 1002,
};

// The frame owns the bars and the text control, and the constructor sets all three pointers. A
// derived class supplies the behaviour by overriding the handlers.
class wxConsoleFrame : public wxFrame {
public:
    wxConsoleFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Reader Console",
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
                   long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~wxConsoleFrame() override;

    wxToolBar* m_consoleToolBar;
    wxStatusBar* m_consoleStatusBar;
    wxTextCtrl* m_textCtrlConsole;

protected:
    // Each default skips its event, so wx continues with its own handling, such as that for
    // closing.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnStartStopUpdating(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClearConsole(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSaveConsole(wxCommandEvent& event) { event.Skip(); }
};
