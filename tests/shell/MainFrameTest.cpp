/*
 * Drives the main window the way a user does and checks what it shows afterwards. The tests take
 * the open window from the fixture's `frame`, act on it through the guitest helpers and then read
 * its member controls directly. A state such as the console's visibility appears in several places
 * (the window, the menu check mark, the tool's state and its picture), so the tests compare these
 * with each other after a change. Dialogs are modal, so their handler is set up before the command
 * that opens them. The last test ends the window and puts a new one into `frame`.
 */
#include <string>

#include <wx/notebook.h>

#include "AboutDialog.h"
#include "Console.h"
#include "HistoryDialog.h"
#include "Product.h"
#include "ShellFixture.h"

namespace {

using guitest::Text;

// Pins the state before a reader is connected. A control whose default changes, or that becomes
// enabled too early, fails here without a reader or tag being involved.
TEST_F(MainWindowTest, StartsNotConnectedOnTheInventoryPage) {
    EXPECT_EQ(Text(frame), "QZL3902 Batteryless Temperature Measurement 1.0");
    // 640x543, taller where the pages need it (their charts' least height).
    EXPECT_EQ(frame->GetSize().x, 640);
    EXPECT_GE(frame->GetSize().y, 543);
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->GetIcons().GetIconCount() > 0);

    EXPECT_EQ(frame->m_statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    // Compared with the value wxWidgets reports at run time, so the test does not depend on the
    // system it runs on.
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), wxGetOsDescription());
    // In wxWidgets, pane -1 turns off the menu help texts in the status bar. With another pane,
    // moving through a menu could overwrite the connection text in field 0.
    EXPECT_EQ(frame->GetStatusBarPane(), -1);

    EXPECT_FALSE(frame->m_connected);
    EXPECT_FALSE(frame->m_rfOn);
    EXPECT_FALSE(frame->m_tagConfigured);
    EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
    EXPECT_FALSE(frame->m_buttonReaderDefault->IsEnabled());
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_TRUE(frame->m_buttonGetMonitorResults->IsEnabled());
    EXPECT_TRUE(frame->m_buttonConfigureTag->IsEnabled());
    EXPECT_TRUE(frame->m_menuItemConnect->IsEnabled());
    EXPECT_TRUE(frame->m_toolBar->GetToolEnabled(ID_TOOL_CONNECT));
    EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
    EXPECT_FALSE(frame->m_toolBar->GetToolState(ID_TOOL_CONNECT));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONNECT, "ICO_CONNECT_OFF"));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONSOLE, "ICO_CONSOLE_OFF"));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_ABOUT, "ICO_ABOUT"));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_EXIT, "ICO_EXIT"));
    EXPECT_TRUE(guitest::Shows(frame->m_bitmapEpc, "ICO_INVENTORY_SEARCH"));
    EXPECT_TRUE(guitest::Shows(frame->m_bitmapTid, "ICO_INVENTORY_SEARCH"));
    EXPECT_TRUE(guitest::Shows(frame->m_bitmapFlowchart, "BMP_FLOWCHART"));

    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF On");
    EXPECT_EQ(Text(frame->m_textCtrlInterval), "30");
    EXPECT_EQ(Text(frame->m_textCtrlLoadTime), "7");
    EXPECT_EQ(Text(frame->m_textCtrlEpc), "");
    EXPECT_EQ(Text(frame->m_textCtrlTid), "");
    EXPECT_FALSE(frame->m_checkBoxContinuous->GetValue());
    EXPECT_FALSE(frame->m_checkBoxContinuousInventory->GetValue());
    // The literal is split after the degree sign because a hex escape takes every hex digit that
    // follows: written in one piece, the C would become part of the escape.
    EXPECT_EQ(guitest::ToolTip(frame->m_textCtrlTemperature), "temperature in \xB0"
                                                              "C of last mesurement");

    // An assertion rather than an expectation, because the page texts below are read by index and
    // need three pages.
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 3u);
    EXPECT_EQ(frame->m_notebook->GetSelection(), 0);
    EXPECT_EQ(frame->m_notebook->GetPageText(0), "Tag Inventory");
    EXPECT_EQ(frame->m_notebook->GetPageText(1), "Temperature Measurement");
    EXPECT_EQ(frame->m_notebook->GetPageText(2), "Results");
    EXPECT_EQ(frame->m_notebook->GetName(), "Flat Notebook");

    EXPECT_FALSE(frame->m_console->IsShown());
    EXPECT_FALSE(frame->m_menuItemConsole->IsChecked());
    EXPECT_FALSE(frame->m_timerInventory->IsRunning());
    EXPECT_FALSE(frame->m_timerMeasurement->IsRunning());
}

TEST_F(MainWindowTest, MenusCarryTheirAcceleratorsAndToolsTheirTips) {
    struct MenuCase {
        wxMenuItem* item;
        const char* text;
        bool checkable;
    };
    const MenuCase menus[] = {
        {frame->m_menuItemConnect, "&Connect Reader", true},
        {frame->m_menuItemExit, "E&xit\tAlt+F4", false},
        {frame->m_menuItemConsole, "Reader &Console", true},
        {frame->m_menuItemTimeStamps, "&Time Stamps in Console", true},
        {frame->m_menuItemHistory, "&History\tF2", false},
        {frame->m_menuItemAbout, "&About\tF1", false},
    };
    for (const MenuCase& c : menus) {
        // GetItemLabel returns the raw label with the & mnemonic and, after the tab, the
        // accelerator. The stripped label text would not show that F1, F2 or Alt+F4 had been lost.
        EXPECT_EQ(c.item->GetItemLabel(), c.text);
        EXPECT_EQ(c.item->IsCheckable(), c.checkable) << c.text;
        EXPECT_TRUE(c.item->GetHelp().empty());
    }
    struct ToolCase {
        int id;
        wxItemKind kind;
        const char* tip;
    };
    const ToolCase tools[] = {{ID_TOOL_CONNECT, wxITEM_CHECK, "Connect Reader"},
                              {ID_TOOL_CONSOLE, wxITEM_CHECK, "Reader Console"},
                              {ID_TOOL_ABOUT, wxITEM_NORMAL, "About (F1)"},
                              {ID_TOOL_EXIT, wxITEM_NORMAL, "Exit (Alt+F4)"}};
    for (int position = 0; position < 4; ++position) {
        const ToolCase& c = tools[position];
        const wxToolBarToolBase* tool = frame->m_toolBar->FindById(c.id);
        ASSERT_NE(tool, nullptr);
        // The first three tools stand at positions 0, 1 and 2, but Exit stands at 4, since another
        // entry takes position 3. The count of 6 below includes the entries that are not in this
        // table.
        EXPECT_EQ(frame->m_toolBar->GetToolPos(c.id), position < 3 ? position : 4);
        EXPECT_EQ(tool->GetKind(), c.kind);
        EXPECT_EQ(tool->GetShortHelp(), c.tip);
        EXPECT_TRUE(tool->GetLabel().empty());
    }
    EXPECT_EQ(frame->m_toolBar->GetToolsCount(), 6u);
}

// Shows the console from the menu, hides it with the tool, shows it with the tool and hides it
// with its close box. Whichever way is used, the other indicators have to follow.
TEST_F(MainWindowTest, ConsoleToggleFromMenuToolAndCloseBox) {
    guitest::ChooseMenuItem(frame->m_menuItemConsole);
    EXPECT_TRUE(frame->m_console->IsShown());
    EXPECT_TRUE(frame->m_toolBar->GetToolState(ID_TOOL_CONSOLE));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONSOLE, "ICO_CONSOLE_ON"));

    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    EXPECT_FALSE(frame->m_console->IsShown());
    EXPECT_FALSE(frame->m_menuItemConsole->IsChecked());
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONSOLE, "ICO_CONSOLE_OFF"));

    // Text that arrives while hidden is there when the console comes back; closing only hides it.
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONSOLE);
    // Kept so that the comparison after reopening proves that the same object came back, with its
    // text, and not a newly made console.
    CConsole* console = frame->m_console;
    ASSERT_TRUE(console->IsShown());
    guitest::Pump(std::chrono::milliseconds(100)); // mapped on screen before the user can close it
    guitest::CloseWindow(console);
    guitest::Pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(console->IsShown());
    // wxWidgets deletes top-level windows later, in idle time, so a hidden window could still be
    // about to go. This check tells hiding from a pending destruction.
    EXPECT_FALSE(console->IsBeingDeleted());
    EXPECT_FALSE(frame->m_menuItemConsole->IsChecked());
    EXPECT_FALSE(frame->m_toolBar->GetToolState(ID_TOOL_CONSOLE));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONSOLE, "ICO_CONSOLE_OFF"));
    console->AddText("Scan COM Port 01\n");
    guitest::ChooseMenuItem(frame->m_menuItemConsole);
    EXPECT_EQ(frame->m_console, console);
    EXPECT_TRUE(console->IsShown());
    const std::string shown = Text(console->m_textCtrlConsole);
    // Only the end is compared, because the console may hold earlier lines. The expected text is
    // 17 characters long: 16 visible ones and the newline.
    EXPECT_EQ(shown.substr(shown.size() - 17), "Scan COM Port 01\n") << shown;
}

// Opens a dialog through `open` and records which dialog came up and with which title.
template <typename Open> std::string TitleOfDialogOpenedBy(Open open) {
    std::string title;
    // Set up first, since open() does not return until the modal dialog has ended, and it is this
    // handler that ends it. If no dialog appears, the title stays empty and the caller's
    // comparison fails.
    guitest::OnNextModal([&](wxDialog& dialog) {
        title = Text(&dialog);
        guitest::CloseWindow(&dialog);
    });
    open();
    return title;
}

TEST_F(MainWindowTest, HelpCommandsOpenTheirDialogsAndLeaveTheWindowAsItWas) {
    EXPECT_EQ(TitleOfDialogOpenedBy([&] { guitest::ChooseMenuItem(frame->m_menuItemAbout); }), "About");
    EXPECT_EQ(TitleOfDialogOpenedBy([&] { guitest::ClickTool(frame->m_toolBar, ID_TOOL_ABOUT); }), "About");
    EXPECT_EQ(TitleOfDialogOpenedBy([&] { guitest::ChooseMenuItem(frame->m_menuItemHistory); }), "History");
    EXPECT_FALSE(FrameGone());
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
    // No dialog may remain open, or it would block the main window for whatever runs next.
    EXPECT_EQ(guitest::ModalDialog(), nullptr);
}

TEST_F(MainWindowTest, ExitToolAndCloseBoxEndTheProgram) {
    guitest::ClickTool(frame->m_toolBar, ID_TOOL_EXIT);
    EXPECT_TRUE(FrameGone());
    // Gives the event loop time to finish deleting the first window before a second one is
    // created.
    guitest::Pump(std::chrono::milliseconds(50));

    // The new window goes into the fixture's `frame`, so the close box is tried on a live window
    // after the Exit tool has ended the first.
    frame = new CMainFrame(nullptr);
    frame->Show();
    guitest::CloseWindow(frame);
    EXPECT_TRUE(FrameGone());
}

} // namespace
