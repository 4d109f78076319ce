/*
 * Builds a resizable dialog with a read-only text control above a full-width OK button, then binds
 * the close event and the button to virtual handlers. The destructor unbinds both while the button
 * still exists. The text starts empty.
 */
#include "wxHistoryDialog.h"

#include <wx/sizer.h>

wxHistoryDialog::wxHistoryDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    // Set before the children are created; both of them then get a bold font of their own.
    SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                   wxFONTWEIGHT_NORMAL, false, "Arial"));

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_textCtrlHistory =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
    m_textCtrlHistory->SetFont(
        wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    // Proportion 1 gives the text all extra height, while the button keeps its 40 pixels.
    sizer->Add(m_textCtrlHistory, 1, wxALL | wxEXPAND, 5);

    m_buttonOK = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxSize(-1, 40));
    m_buttonOK->SetFont(
        wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    sizer->Add(m_buttonOK, 0, wxALL | wxEXPAND, 5);

    SetSizer(sizer);
    Layout();
    // There is no Fit before this, so the size passed in stays, 400 by 600 by default.
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxHistoryDialog::OnClose, this);
    m_buttonOK->Bind(wxEVT_BUTTON, &wxHistoryDialog::OnOK, this);
}

wxHistoryDialog::~wxHistoryDialog() {
    Unbind(wxEVT_CLOSE_WINDOW, &wxHistoryDialog::OnClose, this);
    m_buttonOK->Unbind(wxEVT_BUTTON, &wxHistoryDialog::OnOK, this);
}
