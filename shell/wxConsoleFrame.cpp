/*
 * Builds the console window: a tool bar with three tools and a status bar attached to the frame,
 * and a read-only text control filling the rest. The constructor binds the close event and the
 * tools to virtual handlers by tool id, and the destructor removes the same four bindings. The
 * text control starts empty.
 */
#include "wxConsoleFrame.h"

#include <wx/sizer.h>

#include "Cp1252.h"
#include "Resources.h"

wxConsoleFrame::wxConsoleFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style)
    // Top-level windows start hidden; the main window shows the console on demand.
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    // CreateToolBar attaches the bar to the frame, which keeps room for it outside the sizer.
    m_consoleToolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY, "toolbar");
    m_consoleToolBar->SetToolBitmapSize(wxSize(16, 16));
    // A check tool stays pressed until the next click, so its state shows which of the two modes
    // is on.
    m_consoleToolBar->AddTool(ID_TOOL_PAUSE, wxEmptyString, resources::Bundle("ICO_PAUSE", wxSize(16, 16)),
                              wxNullBitmap, wxITEM_CHECK, "Start / Stop Updating", wxEmptyString);
    m_consoleToolBar->AddTool(ID_TOOL_CLEAR, wxEmptyString, resources::Bundle("ICO_CLEAR", wxSize(16, 16)),
                              wxNullBitmap, wxITEM_NORMAL, "Clear Console", wxEmptyString);
    // The byte \x85 is the ellipsis in code page 1252, so this text needs converting, unlike the
    // plain ASCII tips above.
    m_consoleToolBar->AddTool(ID_TOOL_SAVE, wxEmptyString, resources::Bundle("ICO_SAVE", wxSize(16, 16)),
                              wxNullBitmap, wxITEM_NORMAL, cp1252::ToWx("Save Console\x85"), wxEmptyString);
    // Must follow the AddTool calls, as it lays out the tools added so far.
    m_consoleToolBar->Realize();

    m_consoleStatusBar = CreateStatusBar(1, wxSTB_SIZEGRIP, wxID_ANY, "status_line");

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // With wxHSCROLL long lines are scrolled sideways instead of wrapped.
    m_textCtrlConsole =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
    m_textCtrlConsole->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    sizer->Add(m_textCtrlConsole, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxConsoleFrame::OnClose, this);
    // Tool events reach the frame, so the id is what separates the three handlers.
    Bind(wxEVT_TOOL, &wxConsoleFrame::OnStartStopUpdating, this, ID_TOOL_PAUSE);
    Bind(wxEVT_TOOL, &wxConsoleFrame::OnClearConsole, this, ID_TOOL_CLEAR);
    Bind(wxEVT_TOOL, &wxConsoleFrame::OnSaveConsole, this, ID_TOOL_SAVE);
}

// Each line must repeat the arguments of its Bind above, id included, or the binding is not found.
wxConsoleFrame::~wxConsoleFrame() {
    Unbind(wxEVT_CLOSE_WINDOW, &wxConsoleFrame::OnClose, this);
    Unbind(wxEVT_TOOL, &wxConsoleFrame::OnStartStopUpdating, this, ID_TOOL_PAUSE);
    Unbind(wxEVT_TOOL, &wxConsoleFrame::OnClearConsole, this, ID_TOOL_CLEAR);
    Unbind(wxEVT_TOOL, &wxConsoleFrame::OnSaveConsole, this, ID_TOOL_SAVE);
}
