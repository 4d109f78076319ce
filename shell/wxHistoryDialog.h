// Layout of the history dialog: the styled history text and an OK button.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

// Both control pointers are set by the constructor and belong to the dialog, which destroys them
// as its children.
class wxHistoryDialog : public wxDialog {
public:
    wxHistoryDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "History",
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 600),
                    long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxSYSTEM_MENU);
    ~wxHistoryDialog() override;

    wxTextCtrl* m_textCtrlHistory;
    wxButton* m_buttonOK;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    // The button carries a generated id instead of wxID_OK, so the standard wx OK handling does
    // not apply to it.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
