// The main window's tabbed page container, over wxNotebook. The flat-notebook style bits and customize
// options are kept as given but the tabs are drawn the platform's way; the first page added is selected and
// wxEVT_FLATNOTEBOOK_PAGE_CHANGED is sent after the selection has changed (not when set in code).
#pragma once

#include <wx/notebook.h>

// Style bits of the flat notebook.
constexpr long wxFNB_VC71 = 0x0001;
constexpr long wxFNB_FANCY_TABS = 0x0002;
constexpr long wxFNB_TABS_BORDER_SIMPLE = 0x0004;
constexpr long wxFNB_NO_X_BUTTON = 0x0008;
constexpr long wxFNB_NO_NAV_BUTTONS = 0x0010;
constexpr long wxFNB_MOUSE_MIDDLE_CLOSES_TABS = 0x0020;
constexpr long wxFNB_BOTTOM = 0x0040;
constexpr long wxFNB_NODRAG = 0x0080;
constexpr long wxFNB_VC8 = 0x0100;
constexpr long wxFNB_X_ON_TAB = 0x0200;

using wxFlatNotebookEvent = wxBookCtrlEvent;
#define wxEVT_FLATNOTEBOOK_PAGE_CHANGED wxEVT_NOTEBOOK_PAGE_CHANGED

class wxFlatNotebook : public wxNotebook {
public:
    wxFlatNotebook(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = 0,
                   const wxString& name = "Flat Notebook");

    // The flat-notebook style bits given at creation; the tab row itself has no close buttons.
    long GetFlatStyle() const { return m_flatStyle; }

    void SetCustomizeOptions(long options) { m_customizeOptions = options; }
    long GetCustomizeOptions() const { return m_customizeOptions; }

private:
    long m_flatStyle;
    long m_customizeOptions = 0;
};
