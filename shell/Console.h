// The reader console: shows every line the reader object writes, in blue fixed-pitch text. Updating can be
// paused (lines are held back, not lost) and resumed, and the text cleared. Closing the window only hides it.
#pragma once

#include <memory>
#include <string>

#include <wx/textctrl.h>

#include "ConsoleSink.h"
#include "wxConsoleFrame.h"

class CMainFrame;

class CConsole : public wxConsoleFrame, public CConsoleSink {
public:
    // parent may be null (the console then hides itself on close).
    explicit CConsole(CMainFrame* parent);
    ~CConsole() override;

    void AddText(const std::string& text) override;

    bool IsPaused() const { return m_paused; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnStartStopUpdating(wxCommandEvent& event) override;
    void OnClearConsole(wxCommandEvent& event) override;

    // Appends to the control with the newest text in view, the view one line back.
    void AppendAndScroll(const std::string& text);

    CMainFrame* m_mainFrame;
    std::unique_ptr<std::string> m_buffer; // text that arrived while paused
    wxTextAttr m_textAttr;
    bool m_paused;
};
