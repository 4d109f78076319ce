// Layout of the connect dialog: state picture and text, scan gauge, Scan and OK, the maker boxes and the two
// bus address fields.
#pragma once

#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

struct ReaderBackend;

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
    // One tick box per reader family with a box in its row, in the order of the boxes' cells.
    struct MakerCheckBox {
        const ReaderBackend* backend;
        wxCheckBox* box;
    };
    std::vector<MakerCheckBox> m_makerBoxes;
    wxStaticText* m_staticTextDeviceAddr;
    wxTextCtrl* m_textCtrlDeviceAddr;
    wxStaticText* m_staticTextPcAddr;
    wxTextCtrl* m_textCtrlPcAddr;

    // The box of backend `backend`; nullptr when its row has none.
    wxCheckBox* MakerBoxOf(int backend) const;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnScan(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCheckMaker(wxCommandEvent& event) { event.Skip(); } // a click on any maker box

private:
    // True binds and false unbinds; the constructor and the destructor make one call each.
    void ConnectHandlers(bool bind);
};
