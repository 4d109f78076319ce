// The about dialog: product name and version over the layout's placeholders; the logo opens the maker's page.
#pragma once

#include "wxAboutDialog.h"

class CAboutDialog : public wxAboutDialog {
public:
    explicit CAboutDialog(wxWindow* parent);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnLogoClick(wxMouseEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};
