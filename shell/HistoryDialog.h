// The history dialog: tested readers, tested FEIG library versions and the change list.
#pragma once

#include "wxHistoryDialog.h"

class CHistoryDialog : public wxHistoryDialog {
public:
    explicit CHistoryDialog(wxWindow* parent);

    // Appends the styled history text to `text` and puts the insertion point at its start.
    static void WriteHistory(wxTextCtrl* text);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};
