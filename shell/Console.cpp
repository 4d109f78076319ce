#include "Console.h"

#include "Cp1252.h"
#include "MainFrame.h"
#include "Resources.h"

CConsole::CConsole(CMainFrame* parent)
    : wxConsoleFrame(parent), m_mainFrame(parent), m_buffer(std::make_unique<std::string>()),
      m_paused(false) {
    SetIcons(resources::AppIcons());
    m_textCtrlConsole->Clear();
    m_textAttr = wxTextAttr(*wxBLUE, wxNullColour,
                            wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    m_textCtrlConsole->SetDefaultStyle(m_textAttr);
}

CConsole::~CConsole() = default;

void CConsole::AddText(const std::string& text) {
    if (m_paused) {
        m_buffer->append(text);
        return;
    }
    AppendAndScroll(text);
}

void CConsole::AppendAndScroll(const std::string& text) {
    m_textCtrlConsole->AppendText(cp1252::ToWx(text));
    m_textCtrlConsole->ScrollLines(-1);
}

void CConsole::OnStartStopUpdating(wxCommandEvent& event) {
    if (event.IsChecked()) {
        m_buffer->clear();
        m_paused = true;
    } else {
        // The buffer is kept until the next pause or clear.
        AppendAndScroll(*m_buffer);
        m_paused = false;
    }
}

void CConsole::OnClearConsole(wxCommandEvent&) {
    m_buffer->clear();
    m_textCtrlConsole->Clear();
}

void CConsole::OnClose(wxCloseEvent&) {
    // Consumed: the console lives as long as the main window.
    if (m_mainFrame) {
        m_mainFrame->ShowConsole(false);
    } else {
        Hide();
    }
}
