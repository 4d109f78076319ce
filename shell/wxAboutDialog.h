// Layout of the about dialog: logo, product name and version, the maker's contact lines and link.
#pragma once

// The generic link honours its colours; the GTK one draws the theme's.
#include <wx/hyperlink.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/generic/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

class wxAboutDialog : public wxDialog {
public:
    wxAboutDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "About",
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(396, 443),
                  long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxSYSTEM_MENU);
    ~wxAboutDialog() override;

    wxStaticBitmap* m_bitmapLogo;
    wxStaticText* m_staticTextAppName;
    wxStaticText* m_staticTextAppVersion;
    wxStaticText* m_staticTextCompany;
    wxStaticText* m_staticTextAddress;
    wxStaticText* m_staticTextPhone;
    wxGenericHyperlinkCtrl* m_hyperlink;
    wxButton* m_buttonOK;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnLogoClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
