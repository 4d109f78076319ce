// The reader console: shows every line the reader object writes, in blue fixed-pitch text. Updating can be
// paused (lines are held back, not lost) and resumed, and the text cleared or saved to a file. Lines can
// carry the local time they arrived. Closing the window only hides it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/textctrl.h>

#include "ConsoleSink.h"
#include "wxConsoleFrame.h"

class CConsole : public wxConsoleFrame, public CConsoleSink {
public:
    // Closing the window calls `onClose`, so that its owner hides it and shows that it is hidden; without one
    // the console hides itself. parent may be null.
    explicit CConsole(wxWindow* parent, std::function<void()> onClose = {});
    ~CConsole() override;

    void AddText(const std::string& text) override;

    bool IsPaused() const { return m_paused; }

    // Whether lines that arrive from now on start with their local time ("14:05:09.123 "); off at start.
    void SetTimeStamps(bool on) { m_timeStamps = on; }
    bool TimeStamps() const { return m_timeStamps; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnStartStopUpdating(wxCommandEvent& event) override;
    void OnClearConsole(wxCommandEvent& event) override;
    void OnSaveConsole(wxCommandEvent& event) override;

    // Appends to the control with the newest text in view, the view one line back.
    void AppendAndScroll(const std::string& text);

    std::function<void()> m_onClose;
    std::unique_ptr<std::string> m_buffer; // text that arrived while paused
    wxTextAttr m_textAttr;
    bool m_paused;
    bool m_timeStamps = false;
    bool m_atLineStart = true; // the last text ended a line: the next one starts a line
};
