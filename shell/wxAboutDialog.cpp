#include "wxAboutDialog.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include "Cp1252.h"
#include "Maker.h"
#include "Resources.h"

namespace {

wxFont Arial(int points, wxFontWeight weight, bool underlined = false) {
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, underlined, "Arial");
}

} // namespace

wxAboutDialog::wxAboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(Arial(wxNORMAL_FONT->GetPointSize(), wxFONTWEIGHT_NORMAL));
    SetBackgroundColour(*wxWHITE);

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);

    m_bitmapLogo = new wxStaticBitmap(this, wxID_ANY, resources::Bundle("BMP_ORVANE_LOGO"));
    m_bitmapLogo->SetToolTip(cp1252::ToWx(MAKER_LOGO_TIP));
    sizer->Add(m_bitmapLogo, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);

    m_staticTextAppName = new wxStaticText(this, wxID_ANY, "App Name");
    m_staticTextAppName->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    m_staticTextAppName->SetForegroundColour(wxColour(0, 0, 255));
    sizer->Add(m_staticTextAppName, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_staticTextAppVersion = new wxStaticText(this, wxID_ANY, "App Version");
    m_staticTextAppVersion->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    m_staticTextAppVersion->SetForegroundColour(wxColour(0, 0, 255));
    sizer->Add(m_staticTextAppVersion, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);

    m_staticTextCompany = new wxStaticText(this, wxID_ANY, cp1252::ToWx(MAKER_COMPANY));
    m_staticTextCompany->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    m_staticTextCompany->SetForegroundColour(*wxBLACK);
    sizer->Add(m_staticTextCompany, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_staticTextAddress = new wxStaticText(this, wxID_ANY, cp1252::ToWx(MAKER_ADDRESS));
    m_staticTextAddress->SetFont(Arial(10, wxFONTWEIGHT_BOLD));
    m_staticTextAddress->SetForegroundColour(*wxBLACK);
    sizer->Add(m_staticTextAddress, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_staticTextPhone = new wxStaticText(this, wxID_ANY, cp1252::ToWx(MAKER_PHONE));
    m_staticTextPhone->SetFont(Arial(10, wxFONTWEIGHT_BOLD));
    m_staticTextPhone->SetForegroundColour(*wxBLACK);
    sizer->Add(m_staticTextPhone, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_hyperlink = new wxGenericHyperlinkCtrl(this, wxID_ANY, cp1252::ToWx(MAKER_LINK_LABEL),
                                             cp1252::ToWx(MAKER_LINK_URL), wxDefaultPosition, wxDefaultSize,
                                             wxHL_DEFAULT_STYLE);
    m_hyperlink->SetFont(Arial(10, wxFONTWEIGHT_BOLD, true));
    m_hyperlink->SetNormalColour(wxColour(0, 0, 255));
    m_hyperlink->SetHoverColour(wxColour(255, 0, 0));
    m_hyperlink->SetVisitedColour(wxColour(128, 128, 255));
    m_hyperlink->SetToolTip(cp1252::ToWx(MAKER_LINK_TIP));
    sizer->Add(m_hyperlink, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);

    m_buttonOK = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxSize(-1, 40));
    m_buttonOK->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    sizer->Add(m_buttonOK, 0, wxALL | wxEXPAND, 5);

    SetSizer(sizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &wxAboutDialog::OnClose, this);
    m_bitmapLogo->Bind(wxEVT_LEFT_DOWN, &wxAboutDialog::OnLogoClick, this);
    m_buttonOK->Bind(wxEVT_BUTTON, &wxAboutDialog::OnOK, this);
}

wxAboutDialog::~wxAboutDialog() {
    Unbind(wxEVT_CLOSE_WINDOW, &wxAboutDialog::OnClose, this);
    m_bitmapLogo->Unbind(wxEVT_LEFT_DOWN, &wxAboutDialog::OnLogoClick, this);
    m_buttonOK->Unbind(wxEVT_BUTTON, &wxAboutDialog::OnOK, this);
}
