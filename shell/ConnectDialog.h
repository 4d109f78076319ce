// The connect dialog: the user picks the reader's maker (and for bus readers its two addresses) and scans;
// one port is tried per 100 ms tick, COM ports first, then USB, until a reader answers.
#pragma once

#include <vector>

#include <wx/timer.h>

#include "ReaderConnection.h"
#include "wxConnectDialog.h"

class CReader;
struct RememberedSettings;

class CConnectDialog : public wxConnectDialog {
public:
    static constexpr int SCAN_TICK_MS = 100;

    // With `remembered`, the dialog opens on the maker and addresses chosen last time and keeps the choices
    // made in it there when it ends.
    CConnectDialog(wxWindow* parent, CReader* reader, RememberedSettings* remembered = nullptr);
    ~CConnectDialog() override;

    // The maker boxes act as one choice; the choice, a backend number, goes to the reader's scan selection.
    void SelectMaker(int backend);

    CReader* m_reader;
    RememberedSettings* m_remembered;
    wxTimer* m_timerScan;
    int m_comStep;
    int m_usbStep;
    int m_step;
    // What the COM steps of the scan met, for the reason a scan found nothing.
    std::vector<workflows::PortFinding> m_findings;

    void OnClose(wxCloseEvent& event) override;
    void OnScan(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnCheckMaker(wxCommandEvent& event) override;
    virtual void OnTimer(wxTimerEvent& event);

private:
    void ApplyRemembered();
    void Remember();
    void ShowState(const wxString& text, const char* picture);
    void ShowFound();
};
