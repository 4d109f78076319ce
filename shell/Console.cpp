#include "Console.h"

#include <chrono>
#include <utility>

#include "ConsoleText.h"
#include "Cp1252.h"
#include "Resources.h"
#include "SaveDialog.h"

CConsole::CConsole(wxWindow* parent, std::function<void()> onClose)
    : wxConsoleFrame(parent), m_onClose(std::move(onClose)), m_buffer(std::make_unique<std::string>()),
      m_paused(false) {
    SetIcons(resources::AppIcons());
    m_textCtrlConsole->Clear();
    m_textAttr = wxTextAttr(*wxBLUE, wxNullColour,
                            wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    m_textCtrlConsole->SetDefaultStyle(m_textAttr);
}

CConsole::~CConsole() = default;

void CConsole::AddText(const std::string& text) {
    std::string shown;
    if (m_timeStamps) {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const int milliseconds =
            static_cast<int>(duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
        shown = StampLines(text, ConsoleTimeStamp(system_clock::to_time_t(now), milliseconds), m_atLineStart);
    } else {
        shown = text;
        m_atLineStart = text.empty() ? m_atLineStart : text.back() == '\n';
    }
    if (m_paused) {
        m_buffer->append(shown);
        return;
    }
    AppendAndScroll(shown);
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

void CConsole::OnSaveConsole(wxCommandEvent&) {
    // The text as shown, 8-bit as the program keeps it.
    SaveThroughDialog(this, "Save Console", "Console.txt", "Text files (*.txt)|*.txt|All files (*)|*",
                      cp1252::FromWx(m_textCtrlConsole->GetValue()), *this);
}

void CConsole::OnClose(wxCloseEvent&) {
    // Consumed: the console lives as long as the main window.
    if (m_onClose) {
        m_onClose();
    } else {
        Hide();
    }
}
