// Renders the windows at work into PNG files for the README and for review: a Tervik reader (simulated,
// through the bus library) found and connected, an inventory, a measurement, a series of measurements on the
// chart, the results report with the tag's log as a chart, the console with its traffic, about and history.
// Run by scripts/screenshots with TAGMETER_SCREENSHOT_DIR naming the folder; not part of the test suite.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "AboutDialog.h"
#include "BusReaderSim.h"
#include "ConnectDialog.h"
#include "Console.h"
#include "HistoryDialog.h"
#include "ShellFixture.h"
#include "SimTag.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::Text;
using guitest::WaitUntil;

// Grabs the window's screen area from the X server with ImageMagick's import.
void Shoot(wxTopLevelWindow* window, const std::string& name) {
    const char* folder = std::getenv("TAGMETER_SCREENSHOT_DIR");
    ASSERT_NE(folder, nullptr);
    window->Raise();
    // Active, so that GTK draws it as the window in use rather than in its backdrop colours.
    EXPECT_TRUE(WaitUntil([&] { return window->IsActive(); }, 2s)) << name;
    window->Refresh();
    window->Update();
    guitest::Pump(400ms);
    // Window geometry is in logical pixels, the screen in device pixels (GDK_SCALE=2 doubles them).
    const double scale = window->GetContentScaleFactor();
    const wxRect logical = window->GetScreenRect();
    const wxRect r(wxRound(logical.x * scale), wxRound(logical.y * scale), wxRound(logical.width * scale),
                   wxRound(logical.height * scale));
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png",
                                              r.width, r.height, r.x, r.y, folder, name);
    // A synchronous wxExecute disables every window until the child ends unless told not to, and GTK repaints
    // them greyed while import is still reading the screen.
    EXPECT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << command;
}

class Screenshots : public MainWindowTest {
protected:
    void SetUp() override {
        // The results command writes "MemoryDump.txt" into the current directory.
        char pattern[] = "/tmp/tagmeter-shots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir = pattern;
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(workDir);

        tag.SetTemperature(23.5);
        reader = std::make_unique<sim::BusReaderSim>(tag, sim::BusReaderOptions{});
        ASSERT_TRUE(reader->Start());
        MainWindowTest::SetUp();

        // No tool tip may cover what is shown: tips off, and the pointer where no window is.
        wxToolTip::Enable(false);
        wxUIActionSimulator().MouseMove(wxGetDisplaySize().x - 1, wxGetDisplaySize().y - 1);
        guitest::Pump(50ms);
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        std::filesystem::current_path(previousDir);
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    }

    std::string ComPorts() const override { return reader->DevicePath(); }

    static void Type(wxTextCtrl* field, const std::string& text) { field->SetValue(text); }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
    std::filesystem::path workDir, previousDir;
};

TEST_F(Screenshots, WindowsAtWork) {
    guitest::OnNextModal([&](wxDialog& dialog) {
        auto& d = dynamic_cast<CConnectDialog&>(dialog);
        Click(d.MakerBoxOf(CReader::BackendTervik));
        Click(d.m_buttonScan);
        ASSERT_TRUE(WaitUntil([&] { return d.m_buttonOK->IsEnabled(); }, 10s));
        Shoot(&d, "connect-tervik");
        Click(d.m_buttonOK);
    });
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    ASSERT_TRUE(frame->m_connected);

    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return !Text(frame->m_textCtrlTid).empty() && !frame->Busy(); }, 10s));
    Shoot(frame, "inventory");

    frame->m_notebook->SetSelection(1);
    Click(frame->m_buttonConfigureTag);
    ASSERT_TRUE(WaitUntil([&] { return !frame->Busy(); }, 30s));
    Click(frame->m_buttonRfOnOff);
    ASSERT_TRUE(WaitUntil([&] { return !frame->Busy(); }, 30s));
    ASSERT_TRUE(frame->m_buttonStartMeasurement->IsEnabled());
    Click(frame->m_buttonStartMeasurement);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !Text(frame->m_textCtrlTemperature).empty() &&
                   frame->m_buttonStartMeasurement->IsEnabled();
        },
        30s));
    Shoot(frame, "measurement");

    // A continuous series at changing temperatures, drawn on the chart below the flowchart; a larger window
    // gives the chart its room.
    Type(frame->m_textCtrlInterval, "1");
    Type(frame->m_textCtrlLoadTime, "1");
    Click(frame->m_checkBoxContinuous);
    // With a reference thermometer's reading and limits: errors, statistics and excursions beside the chart.
    Type(frame->m_textCtrlReference, "23.0");
    Type(frame->m_textCtrlLowerLimit, "22.8");
    Type(frame->m_textCtrlUpperLimit, "25.8");
    const double temperatures[] = {24.0, 25.5, 26.0, 25.0, 24.5, 23.0, 22.5};
    for (const double celsius : temperatures) {
        const size_t measured = frame->m_chartMeasurements->Series().Points().size();
        tag.SetTemperature(celsius);
        if (measured == 1) {
            Click(frame->m_buttonStartMeasurement);
        }
        ASSERT_TRUE(
            WaitUntil([&] { return frame->m_chartMeasurements->Series().Points().size() > measured; }, 30s));
    }
    Click(frame->m_checkBoxContinuous);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 30s));
    frame->SetSize(820, 760);
    Shoot(frame, "measurement-chart");
    frame->SetSize(640, 543);

    // One long measurement while the tag warms up, so that its log shows a rise.
    tag.SetTemperature(21.0, 30.0);
    Type(frame->m_textCtrlLoadTime, "9");
    Click(frame->m_buttonStartMeasurement);
    ASSERT_TRUE(WaitUntil([&] { return frame->Busy(); }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 40s));

    // The console beside the main window, with the traffic of that measurement.
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    frame->m_console->SetSize(640, 360);
    frame->m_console->Move(frame->GetPosition() + wxPoint(40, 100));
    Shoot(frame->m_console, "console");
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);

    frame->m_notebook->SetSelection(2);
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(WaitUntil([&] { return !frame->Busy(); }, 30s));
    ASSERT_FALSE(Text(frame->m_textCtrlResults).empty());
    frame->m_textCtrlResults->ShowPosition(0);
    Shoot(frame, "results");
    frame->SetSize(820, 700);
    Shoot(frame, "results-statistics");

    // The dump reopened without the tag: the same report, chart and statistics.
    tag.SetPresent(false);
    Click(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(WaitUntil([&] { return !frame->Busy(); }, 30s));
    frame->m_notebook->SetSelection(0);
    wxTEST_DIALOG(guitest::ChooseMenuItem(frame->m_menuItemOpenDump),
                  wxExpectModal<wxFileDialog>((workDir / "MemoryDump.txt").string()));
    ASSERT_TRUE(WaitUntil([&] { return !frame->Busy(); }, 30s));
    frame->m_textCtrlResults->ShowPosition(0);
    Shoot(frame, "opened-dump");
    frame->SetSize(640, 543);
    tag.SetPresent(true);

    guitest::OnNextModal([&](wxDialog& d) {
        Shoot(&d, "about");
        guitest::CloseWindow(&d);
    });
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_ABOUT);
    guitest::OnNextModal([&](wxDialog& d) {
        Shoot(&d, "history");
        guitest::CloseWindow(&d);
    });
    guitest::ChooseMenuItem(frame->m_menuItemHistory);
}

} // namespace
