// Layout of the connect dialog: state picture and text, scan gauge, Scan and OK, the maker boxes and the two
// bus address fields.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Holds the controls and the event wiring, while behaviour belongs in a derived class that
// overrides the handlers. The constructor fills every control pointer. The controls are children
// of the dialog and are destroyed with it, so no pointer here may be deleted separately or used
// after the dialog is gone.
class wxConnectDialog : public wxDialog {
public:
    wxConnectDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Connect Reader",
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxSYSTEM_MENU);
    ~wxConnectDialog() override;

    wxStaticBitmap* m_bitmapState;
    wxTextCtrl* m_textCtrlState;
    wxGauge* m_gaugeScan;
    wxButton* m_buttonScan;
    wxButton* m_buttonOK;
    wxCheckBox* m_checkBoxFeig;
    wxCheckBox* m_checkBoxScemtec;
    wxCheckBox* m_checkBoxCaen;
    wxCheckBox* m_checkBoxHarting;
    wxCheckBox* m_checkBoxTervik;
    wxCheckBox* m_checkBoxMetratec;
    wxStaticText* m_staticTextDeviceAddr;
    wxTextCtrl* m_textCtrlDeviceAddr;
    wxStaticText* m_staticTextPcAddr;
    wxTextCtrl* m_textCtrlPcAddr;

protected:
    // These defaults skip the event so that wx goes on looking for another handler. An override
    // that does not call Skip ends the processing there.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnScan(wxCommandEvent& event) { event.Skip(); }
    // The OK button has a generated id, not wxID_OK, so the standard wx handling for that id does
    // not respond to it.
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckFeig(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckScemtec(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckCaen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckHarting(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckTervik(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckMetratec(wxCommandEvent& event) { event.Skip(); }

private:
    // True binds and false unbinds; the constructor and the destructor make one call each.
    void ConnectHandlers(bool bind);
};
