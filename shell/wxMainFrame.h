// Layout of the main window: menus, tool bar, status bar and the three notebook pages with their controls.
// Every event is bound to a virtual handler whose base version lets the event pass on.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "ChartWindow.h"

// These ids run from 1000 to 1003, below the range 4999 to 5999 that wxWidgets keeps for its own
// stock ids. A new id must stay out of that range and differ from the others, or its events reach
// the wrong handler.
enum {
    ID_TOOL_CONNECT = 1000,
    ID_TOOL_CONSOLE = 1001,
    ID_TOOL_ABOUT = 1002,
    ID_TOOL_EXIT = 1003,
};

class wxMainFrame : public wxFrame {
public:
    // The default style has a resize border but no wxMAXIMIZE_BOX, so the user can drag the window
    // larger but gets no maximize button.
    wxMainFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "App Name",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(640, 543),
                long style = wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxSYSTEM_MENU |
                             wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
    ~wxMainFrame() override;

    wxMenuBar* m_menubar;
    wxMenu* m_menuFile;
    wxMenuItem* m_menuItemConnect;
    wxMenuItem* m_menuItemOpenDump;
    wxMenuItem* m_menuItemExit;
    wxMenu* m_menuOptions;
    wxMenuItem* m_menuItemConsole;
    wxMenuItem* m_menuItemTimeStamps;
    wxMenu* m_menuHelp;
    wxMenuItem* m_menuItemHistory;
    wxMenuItem* m_menuItemAbout;
    wxToolBar* m_toolBar;
    wxStatusBar* m_statusBar;
    wxNotebook* m_notebook;

    wxPanel* m_panelInventory;
    wxButton* m_buttonInventory;
    wxGauge* m_gaugeInventory;
    wxCheckBox* m_checkBoxContinuousInventory;
    wxStaticText* m_staticTextEpc;
    wxStaticBitmap* m_bitmapEpc;
    wxTextCtrl* m_textCtrlEpc;
    wxStaticText* m_staticTextTid;
    wxStaticBitmap* m_bitmapTid;
    wxTextCtrl* m_textCtrlTid;
    wxButton* m_buttonReaderDefault;

    wxPanel* m_panelMeasurement;
    wxButton* m_buttonConfigureTag;
    wxButton* m_buttonRfOnOff;
    wxButton* m_buttonStartMeasurement;
    wxCheckBox* m_checkBoxContinuous;
    wxTextCtrl* m_textCtrlInterval;
    wxStaticText* m_staticTextIntervalUnit;
    wxTextCtrl* m_textCtrlMonitorStatus;
    wxTextCtrl* m_textCtrlMeasurementTime;
    wxTextCtrl* m_textCtrlTemperature;
    wxStaticText* m_staticTextLoadTime;
    wxTextCtrl* m_textCtrlLoadTime;
    wxStaticText* m_staticTextLoadTimeUnit;
    wxStaticText* m_staticTextFlowchart;
    wxStaticBitmap* m_bitmapFlowchart;
    wxStaticText* m_staticTextReference;
    wxTextCtrl* m_textCtrlReference;
    wxStaticText* m_staticTextLimits;
    wxTextCtrl* m_textCtrlLowerLimit;
    wxTextCtrl* m_textCtrlUpperLimit;
    CChartWindow* m_chartMeasurements;
    wxStaticText* m_staticTextMeasurementStatistics;

    wxPanel* m_panelResults;
    wxButton* m_buttonGetMonitorResults;
    wxButton* m_buttonSaveLog;
    wxTextCtrl* m_textCtrlResults;
    CChartWindow* m_chartLog;
    wxStaticText* m_staticTextLogStatistics;

protected:
    // Grows the window to the height its pages need, when they need more than it has: at construction, and
    // whenever a page is chosen, as GTK gives a text field its whole height only once the field first shows.
    // It never shrinks the window; one its owner sized (a size remembered from an earlier run) is left alone.
    void FitHeightToPages();
    bool m_sizedByOwner = false;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnConnect(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOpenDump(wxCommandEvent& event) { event.Skip(); }
    virtual void OnEvaluationChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnConsole(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHistory(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageChanged(wxBookCtrlEvent& event) { event.Skip(); }
    virtual void OnInventory(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReaderDefault(wxCommandEvent& event) { event.Skip(); }
    virtual void OnConfigureTag(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRfOnOff(wxCommandEvent& event) { event.Skip(); }
    virtual void OnStartMeasurement(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGetMonitorResults(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTimeStamps(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSaveLog(wxCommandEvent& event) { event.Skip(); }

private:
    // The Build methods and ConnectHandlers are private and not virtual, so a derived class
    // changes behaviour through the On handlers and the public controls, not by altering the
    // construction.
    void BuildMenus();
    void BuildToolBar();
    void BuildInventoryPage();
    void BuildMeasurementPage();
    void BuildResultsPage();
    // Binds (or with `bind` false unbinds) every handler of the table.
    void ConnectHandlers(bool bind);
};
