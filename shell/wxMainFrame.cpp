#include "wxMainFrame.h"

#include <algorithm>

#include <wx/settings.h>
#include <wx/sizer.h>

#include "Cp1252.h"
#include "Resources.h"

namespace {

wxFont Arial(int points, wxFontWeight weight) {
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false, "Arial");
}

wxFont PageFont() {
    return Arial(wxNORMAL_FONT->GetPointSize(), wxFONTWEIGHT_NORMAL);
}

wxPanel* NewPage(wxWindow* notebook) {
    wxPanel* page =
        new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    page->SetFont(PageFont());
    return page;
}

wxButton* NewButton(wxWindow* parent, const char* label, const wxSize& size, const wxFont& font,
                    const char* tip) {
    wxButton* button = new wxButton(parent, wxID_ANY, cp1252::ToWx(label), wxDefaultPosition, size);
    button->SetFont(font);
    button->SetToolTip(cp1252::ToWx(tip));
    return button;
}

wxTextCtrl* NewField(wxWindow* parent, int width, long style, const wxFont& font, const char* tip) {
    wxTextCtrl* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                                       style | wxTE_CENTER);
    field->SetFont(font);
    field->SetToolTip(cp1252::ToWx(tip));
    return field;
}

wxStaticText* NewLabel(wxWindow* parent, const char* label, const wxFont& font) {
    wxStaticText* text = new wxStaticText(parent, wxID_ANY, cp1252::ToWx(label));
    text->SetFont(font);
    return text;
}

} // namespace

wxMainFrame::wxMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(PageFont());

    BuildMenus();
    BuildToolBar();
    m_statusBar = CreateStatusBar(2, 0, wxID_ANY, "status_line");

    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    // Tabs on top, drawn the platform's way, without close buttons; the first page added is selected.
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "Flat Notebook");
    BuildInventoryPage();
    BuildMeasurementPage();
    BuildResultsPage();
    m_notebook->AddPage(m_panelInventory, "Tag Inventory", true);
    m_notebook->AddPage(m_panelMeasurement, "Temperature Measurement", false);
    m_notebook->AddPage(m_panelResults, "Results", false);
    frameSizer->Add(m_notebook, 1, wxEXPAND, 0);

    SetSizer(frameSizer);
    FitHeightToPages();
    Centre(wxBOTH);

    ConnectHandlers(true);
}

void wxMainFrame::FitHeightToPages() {
    // Where the pages need more height than the default size gives (the charts keep room for their ticks),
    // the window opens taller.
    Layout();
    const wxSize client = GetClientSize();
    int pagesNeed = 0;
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) {
        pagesNeed = std::max(pagesNeed, m_notebook->GetPage(i)->GetSizer()->CalcMin().y);
    }
    // What the tabs and the page borders take around a page's own room, once the pages have their size.
    const int around = client.y - m_notebook->GetPage(0)->GetClientSize().y;
    const int needed = std::max(GetSizer()->ComputeFittingClientSize(this).y, pagesNeed + around);
    if (needed > client.y) {
        SetClientSize(client.x, needed);
        Layout();
    }
}

wxMainFrame::~wxMainFrame() {
    ConnectHandlers(false);
}

void wxMainFrame::BuildMenus() {
    m_menubar = new wxMenuBar(0);

    m_menuFile = new wxMenu();
    m_menuItemConnect = new wxMenuItem(m_menuFile, wxID_ANY, "&Connect Reader", wxEmptyString, wxITEM_CHECK);
    m_menuFile->Append(m_menuItemConnect);
    m_menuItemOpenDump = new wxMenuItem(m_menuFile, wxID_ANY, cp1252::ToWx("&Open Memory Dump\x85\tCtrl+O"),
                                        wxEmptyString, wxITEM_NORMAL);
    m_menuFile->Append(m_menuItemOpenDump);
    m_menuItemExit = new wxMenuItem(m_menuFile, wxID_ANY, "E&xit\tAlt+F4", wxEmptyString, wxITEM_NORMAL);
    m_menuFile->Append(m_menuItemExit);
    m_menubar->Append(m_menuFile, "&File");

    m_menuOptions = new wxMenu();
    m_menuItemConsole =
        new wxMenuItem(m_menuOptions, wxID_ANY, "Reader &Console", wxEmptyString, wxITEM_CHECK);
    m_menuOptions->Append(m_menuItemConsole);
    m_menuItemTimeStamps =
        new wxMenuItem(m_menuOptions, wxID_ANY, "&Time Stamps in Console", wxEmptyString, wxITEM_CHECK);
    m_menuOptions->Append(m_menuItemTimeStamps);
    m_menubar->Append(m_menuOptions, "&Options");

    m_menuHelp = new wxMenu();
    m_menuItemHistory = new wxMenuItem(m_menuHelp, wxID_ANY, "&History\tF2", wxEmptyString, wxITEM_NORMAL);
    m_menuHelp->Append(m_menuItemHistory);
    m_menuItemAbout = new wxMenuItem(m_menuHelp, wxID_ANY, "&About\tF1", wxEmptyString, wxITEM_NORMAL);
    m_menuHelp->Append(m_menuItemAbout);
    m_menubar->Append(m_menuHelp, "&Help");

    SetMenuBar(m_menubar);
}

void wxMainFrame::BuildToolBar() {
    const wxSize toolSize(32, 32);
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY, "toolbar");
    m_toolBar->SetToolBitmapSize(toolSize);
    m_toolBar->AddTool(ID_TOOL_CONNECT, wxEmptyString, resources::Bundle("ICO_CONNECT_OFF", toolSize),
                       wxNullBitmap, wxITEM_CHECK, "Connect Reader", wxEmptyString);
    m_toolBar->AddTool(ID_TOOL_CONSOLE, wxEmptyString, resources::Bundle("ICO_CONSOLE_OFF", toolSize),
                       wxNullBitmap, wxITEM_CHECK, "Reader Console", wxEmptyString);
    m_toolBar->AddTool(ID_TOOL_ABOUT, wxEmptyString, resources::Bundle("ICO_ABOUT", toolSize), wxNullBitmap,
                       wxITEM_NORMAL, "About (F1)", wxEmptyString);
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(ID_TOOL_EXIT, wxEmptyString, resources::Bundle("ICO_EXIT", toolSize), wxNullBitmap,
                       wxITEM_NORMAL, "Exit (Alt+F4)", wxEmptyString);
    m_toolBar->AddSeparator();
    m_toolBar->Realize();
}

void wxMainFrame::BuildInventoryPage() {
    m_panelInventory = NewPage(m_notebook);
    wxWindow* page = m_panelInventory;
    const wxFont big = Arial(12, wxFONTWEIGHT_BOLD);
    const int centred = wxALIGN_CENTER | wxALL;

    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 20, 20);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_buttonInventory = NewButton(page, "Inventory", wxSize(140, 40), big, "reader inventory command");
    grid->Add(m_buttonInventory, 0, centred, 5);
    m_gaugeInventory = new wxGauge(page, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20), wxGA_HORIZONTAL);
    m_gaugeInventory->SetValue(0);
    grid->Add(m_gaugeInventory, 0, centred, 5);

    m_checkBoxContinuousInventory = new wxCheckBox(page, wxID_ANY, "Continuous Inventory");
    m_checkBoxContinuousInventory->SetValue(false);
    grid->Add(m_checkBoxContinuousInventory, 0, centred, 5);
    grid->Add(0, 0, 1, wxEXPAND, 5);

    m_staticTextEpc = NewLabel(page, "Tag EPC:", big);
    grid->Add(m_staticTextEpc, 0, centred, 5);
    grid->Add(0, 0, 1, wxEXPAND, 5);

    m_bitmapEpc =
        new wxStaticBitmap(page, wxID_ANY, resources::Bundle("ICO_INVENTORY_SEARCH", wxSize(32, 32)));
    grid->Add(m_bitmapEpc, 0, centred, 5);
    m_textCtrlEpc = NewField(page, 400, wxTE_READONLY, big, "EPC of inventoried Tag");
    grid->Add(m_textCtrlEpc, 0, centred, 5);

    m_staticTextTid = NewLabel(page, "Tag TID:", big);
    grid->Add(m_staticTextTid, 0, centred, 5);
    grid->Add(0, 0, 1, wxEXPAND, 5);

    m_bitmapTid =
        new wxStaticBitmap(page, wxID_ANY, resources::Bundle("ICO_INVENTORY_SEARCH", wxSize(32, 32)));
    grid->Add(m_bitmapTid, 0, centred, 5);
    m_textCtrlTid = NewField(page, 400, wxTE_READONLY, big, "TID of inventoried Tag");
    grid->Add(m_textCtrlTid, 0, centred, 5);

    m_buttonReaderDefault = NewButton(page, "Reader Default", wxDefaultSize, PageFont(),
                                      "Set default configurations to manufacturer's setting");
    grid->Add(m_buttonReaderDefault, 0, wxALL | wxEXPAND, 5);

    wxBoxSizer* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    page->SetSizer(pageSizer);
    page->Layout();
    pageSizer->Fit(page);
}

void wxMainFrame::BuildMeasurementPage() {
    m_panelMeasurement = NewPage(m_notebook);
    wxWindow* page = m_panelMeasurement;
    const wxFont bold8 = Arial(8, wxFONTWEIGHT_BOLD);
    const wxFont normal8 = Arial(8, wxFONTWEIGHT_NORMAL);
    const int centred = wxALIGN_CENTER_VERTICAL | wxALL;

    wxBoxSizer* pageSizer = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* commandRow = new wxBoxSizer(wxHORIZONTAL);
    m_buttonConfigureTag = NewButton(page, "Configure Tag", wxSize(100, 30), bold8,
                                     "write all configurations to TID for batteryless measurement\n"
                                     "- only necessary for first initialisation of tag");
    commandRow->Add(m_buttonConfigureTag, 0, centred, 5);
    m_buttonRfOnOff = NewButton(page, "RF On / Off", wxSize(70, 30), bold8,
                                "Switch Reader radio frequency permanent on/off for measurement \n"
                                "- RF On activate the button \"Satrt Measurement\" after 4 sec\n"
                                "- RF Off deactivate button \"Start Measurement\"");
    commandRow->Add(m_buttonRfOnOff, 0, centred, 5);
    m_buttonStartMeasurement = NewButton(page, "Start Measurement", wxSize(120, 30), bold8,
                                         "start the batteryless temperature measurement");
    m_buttonStartMeasurement->Enable(false);
    commandRow->Add(m_buttonStartMeasurement, 0, centred, 5);
    m_checkBoxContinuous = new wxCheckBox(page, wxID_ANY, "Continuous with");
    m_checkBoxContinuous->SetValue(false);
    m_checkBoxContinuous->SetFont(normal8);
    m_checkBoxContinuous->SetToolTip(
        "checkbox for continuous measurement in timing intervall \n- settable in seconds");
    commandRow->Add(m_checkBoxContinuous, 0, centred, 5);
    m_textCtrlInterval = NewField(
        page, 40, 0, bold8, "intervall time in seconds\n- settable during measurements for next intervall");
    m_textCtrlInterval->ChangeValue("30");
    commandRow->Add(m_textCtrlInterval, 0, centred, 5);
    m_staticTextIntervalUnit = NewLabel(page, "sec.", normal8);
    commandRow->Add(m_staticTextIntervalUnit, 0, centred, 5);
    pageSizer->Add(commandRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    m_textCtrlMonitorStatus = NewField(page, 300, wxTE_READONLY, bold8, "monitor status display ");
    pageSizer->Add(m_textCtrlMonitorStatus, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    m_textCtrlMeasurementTime =
        NewField(page, 200, wxTE_READONLY, bold8, "Date and time for last measurement");
    pageSizer->Add(m_textCtrlMeasurementTime, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_textCtrlTemperature = NewField(page, 200, wxTE_READONLY, bold8,
                                     "temperature in \xB0"
                                     "C of last mesurement");
    pageSizer->Add(m_textCtrlTemperature, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    wxBoxSizer* loadRow = new wxBoxSizer(wxHORIZONTAL);
    m_staticTextLoadTime =
        NewLabel(page, "Time between Start and Stop command\n(Current Load Time)", normal8);
    loadRow->Add(m_staticTextLoadTime, 0, centred, 5);
    m_textCtrlLoadTime =
        NewField(page, 40, 0, bold8,
                 "after every measuremnt it is necessary \nto load the capacitance before reading "
                 "\nresults from EEPROM");
    m_textCtrlLoadTime->ChangeValue("7");
    loadRow->Add(m_textCtrlLoadTime, 0, centred, 5);
    m_staticTextLoadTimeUnit = NewLabel(page, "sec.", normal8);
    loadRow->Add(m_staticTextLoadTimeUnit, 0, centred, 5);
    pageSizer->Add(loadRow, 0, wxALIGN_CENTER_HORIZONTAL, 5);

    // The reference thermometer's reading and the limits the measurements are held to.
    wxBoxSizer* evaluationRow = new wxBoxSizer(wxHORIZONTAL);
    const auto label = [&](const char* text, int border) {
        wxStaticText* added = NewLabel(page, text, normal8);
        evaluationRow->Add(added, 0, centred, border);
        return added;
    };
    const auto field = [&](const char* tip) {
        wxTextCtrl* added = NewField(page, 60, 0, bold8, tip);
        evaluationRow->Add(added, 0, centred, 5);
        return added;
    };
    m_staticTextReference = label("Reference [\xB0"
                                  "C]:",
                                  5);
    m_textCtrlReference = field("reading of a reference thermometer beside the tag\n- gives each measurement "
                                "its error (tag - reference); empty: none");
    m_staticTextLimits = label("Limits [\xB0"
                               "C]:",
                               5);
    m_textCtrlLowerLimit = field("lower limit: lower temperatures are marked in the charts");
    label("..", 0);
    m_textCtrlUpperLimit = field("upper limit: higher temperatures are marked in the charts");
    pageSizer->Add(evaluationRow, 0, wxALIGN_CENTER_HORIZONTAL, 5);

    wxBoxSizer* flowchartColumn = new wxBoxSizer(wxVERTICAL);
    flowchartColumn->Add(0, 10, 0, 0, 0);
    m_staticTextFlowchart = NewLabel(page, "Flowchart for measurement cycle:", bold8);
    flowchartColumn->Add(m_staticTextFlowchart, 0, wxALL, 5);
    m_bitmapFlowchart = new wxStaticBitmap(page, wxID_ANY, resources::Bundle("BMP_FLOWCHART"));
    flowchartColumn->Add(m_bitmapFlowchart, 0, wxALL, 5);
    pageSizer->Add(flowchartColumn, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // The session's measurements take the space below the flowchart, growing with the window.
    m_chartMeasurements =
        new CChartWindow(page, chart::XAxis::ClockTime, "The measurements of this session are drawn here");
    m_chartMeasurements->SetFont(normal8);
    wxBoxSizer* chartRow = new wxBoxSizer(wxHORIZONTAL);
    chartRow->Add(m_chartMeasurements, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_staticTextMeasurementStatistics = NewLabel(page, "", normal8);
    chartRow->Add(m_staticTextMeasurementStatistics, 0, wxRIGHT | wxBOTTOM, 5);
    pageSizer->Add(chartRow, 1, wxEXPAND, 0);

    page->SetSizer(pageSizer);
    page->Layout();
    pageSizer->Fit(page);
}

void wxMainFrame::BuildResultsPage() {
    m_panelResults = NewPage(m_notebook);
    wxWindow* page = m_panelResults;
    wxBoxSizer* pageSizer = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_buttonGetMonitorResults = NewButton(page, "Get Monitor Results", wxSize(140, 30),
                                          Arial(8, wxFONTWEIGHT_BOLD), "results of data from tag");
    buttonRow->Add(m_buttonGetMonitorResults, 0, wxALL, 10);
    m_buttonSaveLog = NewButton(page, "Save Log as CSV\x85", wxSize(140, 30), Arial(8, wxFONTWEIGHT_BOLD),
                                "save the log samples listed last as a CSV file");
    m_buttonSaveLog->Enable(false);
    buttonRow->Add(m_buttonSaveLog, 0, wxTOP | wxBOTTOM | wxRIGHT, 10);
    pageSizer->Add(buttonRow, 0, wxEXPAND, 5);

    // The report and, beside it, the listed log samples as a chart.
    wxBoxSizer* resultsRow = new wxBoxSizer(wxHORIZONTAL);
    m_textCtrlResults = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL | wxVSCROLL);
    m_textCtrlResults->SetFont(wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    m_textCtrlResults->SetToolTip("instant massaging of readed data, read only");
    // Wide enough for the report's longest lines (the EPC line), so the chart only takes what is left.
    const int scrollBar = std::max(16, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_textCtrlResults));
    m_textCtrlResults->SetMinSize(
        wxSize(m_textCtrlResults->GetTextExtent(wxString('0', 64)).x + scrollBar + 8, -1));
    resultsRow->Add(m_textCtrlResults, 1, wxALL | wxEXPAND, 5);
    m_chartLog = new CChartWindow(page, chart::XAxis::Sample, "Get Monitor Results draws the tag's log here");
    m_chartLog->SetFont(Arial(8, wxFONTWEIGHT_NORMAL));
    wxBoxSizer* logColumn = new wxBoxSizer(wxVERTICAL);
    logColumn->Add(m_chartLog, 1, wxALL | wxEXPAND, 5);
    m_staticTextLogStatistics = NewLabel(page, "", Arial(8, wxFONTWEIGHT_NORMAL));
    logColumn->Add(m_staticTextLogStatistics, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    resultsRow->Add(logColumn, 1, wxEXPAND, 0);
    pageSizer->Add(resultsRow, 1, wxEXPAND, 0);

    page->SetSizer(pageSizer);
    page->Layout();
    pageSizer->Fit(page);
}

void wxMainFrame::ConnectHandlers(bool bind) {
    // One table for binding and unbinding, so the two never drift apart.
    auto link = [bind](wxEvtHandler* source, const auto& type, auto handler, wxMainFrame* sink, int id) {
        if (bind) {
            source->Bind(type, handler, sink, id);
        } else {
            source->Unbind(type, handler, sink, id);
        }
    };
    link(this, wxEVT_CLOSE_WINDOW, &wxMainFrame::OnClose, this, wxID_ANY);
    link(this, wxEVT_MENU, &wxMainFrame::OnConnect, this, m_menuItemConnect->GetId());
    link(this, wxEVT_TOOL, &wxMainFrame::OnConnect, this, ID_TOOL_CONNECT);
    link(this, wxEVT_MENU, &wxMainFrame::OnOpenDump, this, m_menuItemOpenDump->GetId());
    for (wxTextCtrl* field : {m_textCtrlReference, m_textCtrlLowerLimit, m_textCtrlUpperLimit}) {
        link(field, wxEVT_TEXT, &wxMainFrame::OnEvaluationChanged, this, wxID_ANY);
    }
    link(this, wxEVT_MENU, &wxMainFrame::OnExit, this, m_menuItemExit->GetId());
    link(this, wxEVT_TOOL, &wxMainFrame::OnExit, this, ID_TOOL_EXIT);
    link(this, wxEVT_MENU, &wxMainFrame::OnConsole, this, m_menuItemConsole->GetId());
    link(this, wxEVT_TOOL, &wxMainFrame::OnConsole, this, ID_TOOL_CONSOLE);
    link(this, wxEVT_MENU, &wxMainFrame::OnTimeStamps, this, m_menuItemTimeStamps->GetId());
    link(this, wxEVT_MENU, &wxMainFrame::OnHistory, this, m_menuItemHistory->GetId());
    link(this, wxEVT_MENU, &wxMainFrame::OnAbout, this, m_menuItemAbout->GetId());
    link(this, wxEVT_TOOL, &wxMainFrame::OnAbout, this, ID_TOOL_ABOUT);
    link(m_notebook, wxEVT_NOTEBOOK_PAGE_CHANGED, &wxMainFrame::OnPageChanged, this, wxID_ANY);
    link(m_buttonInventory, wxEVT_BUTTON, &wxMainFrame::OnInventory, this, wxID_ANY);
    link(m_buttonReaderDefault, wxEVT_BUTTON, &wxMainFrame::OnReaderDefault, this, wxID_ANY);
    link(m_buttonConfigureTag, wxEVT_BUTTON, &wxMainFrame::OnConfigureTag, this, wxID_ANY);
    link(m_buttonRfOnOff, wxEVT_BUTTON, &wxMainFrame::OnRfOnOff, this, wxID_ANY);
    link(m_buttonStartMeasurement, wxEVT_BUTTON, &wxMainFrame::OnStartMeasurement, this, wxID_ANY);
    link(m_buttonGetMonitorResults, wxEVT_BUTTON, &wxMainFrame::OnGetMonitorResults, this, wxID_ANY);
    link(m_buttonSaveLog, wxEVT_BUTTON, &wxMainFrame::OnSaveLog, this, wxID_ANY);
}
