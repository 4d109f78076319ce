#include "AboutDialog.h"

#include <string>

#include <wx/utils.h>

#include "Cp1252.h"
#include "Product.h"
#include "Resources.h"

CAboutDialog::CAboutDialog(wxWindow* parent) : wxAboutDialog(parent) {
    SetIcons(resources::AppIcons());
    m_staticTextAppName->SetLabel(cp1252::ToWx(PRODUCT_TITLE));
    m_staticTextAppVersion->SetLabel("Version " + cp1252::ToWx(PRODUCT_VERSION));
    Layout();
}

void CAboutDialog::OnClose(wxCloseEvent&) {
    EndModal(wxID_CANCEL);
}

void CAboutDialog::OnLogoClick(wxMouseEvent&) {
    wxLaunchDefaultBrowser(m_hyperlink->GetURL(), 0);
}

void CAboutDialog::OnOK(wxCommandEvent&) {
    EndModal(wxID_OK);
}
