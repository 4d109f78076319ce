// Renders each window and dialog into PNG files for the README and for review; run by scripts/screenshots
// with TAGMETER_SCREENSHOT_DIR naming the folder. Not part of the test suite.
#include <cstdlib>
#include <string>

#include <wx/utils.h>

#include "AboutDialog.h"
#include "AsciiReaderSim.h"
#include "ConnectDialog.h"
#include "Console.h"
#include "HistoryDialog.h"
#include "ShellFixture.h"
#include "SimTag.h"

namespace {

// Grabs the window's screen area from the X server with ImageMagick's import.
void Shoot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("TAGMETER_SCREENSHOT_DIR");
    ASSERT_NE(folder, nullptr);
    window->Raise();
    window->Refresh();
    window->Update();
    guitest::Pump(std::chrono::milliseconds(400));
    const wxRect r = window->GetScreenRect();
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png",
                                              r.width, r.height, r.x, r.y, folder, name);
    EXPECT_EQ(wxExecute(command, wxEXEC_SYNC), 0) << command;
}

class Screenshots : public MainWindowTest {
protected:
    void SetUp() override {
        sim = std::make_unique<sim::ScemtecSim>(tag);
        ASSERT_TRUE(sim->Start());
        MainWindowTest::SetUp();
    }
    std::string ComPorts() const override { return sim->DevicePath(); }
    sim::SimTag tag;
    std::unique_ptr<sim::ScemtecSim> sim;
};

TEST_F(Screenshots, AllWindows) {
    for (int page = 0; page < 3; ++page) {
        frame->m_notebook->ChangeSelection(page);
        Shoot(frame, "main-page" + std::to_string(page + 1));
    }
    frame->m_notebook->ChangeSelection(0);

    guitest::OnNextModal([&](wxDialog& dialog) {
        auto& d = dynamic_cast<CConnectDialog&>(dialog);
        Shoot(&d, "connect-start");
        guitest::Click(d.m_checkBoxScemtec);
        guitest::Click(d.m_buttonScan);
        guitest::WaitUntil([&] { return d.m_buttonOK->IsEnabled(); });
        Shoot(&d, "connect-found");
        guitest::Click(d.m_buttonOK);
    });
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    Shoot(frame, "main-connected");

    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    frame->m_console->Move(frame->GetPosition() + wxPoint(60, 120));
    Shoot(frame->m_console, "console");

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
