#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "Console.h"
#include "ConsoleText.h"
#include "Cp1252.h"
#include "ShellFixture.h"

namespace {

// One step of a console session: text from the reader, a click on the pause tool, or a click on clear.
struct Step {
    enum Kind { Text, Pause, Clear } kind;
    std::string text = {};
};

struct ConsoleCase {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
    bool paused;
};

Step Line(std::string text) {
    return {Step::Text, std::move(text)};
}
const Step kPause{Step::Pause};
const Step kClear{Step::Clear};

const ConsoleCase kCases[] = {
    {"lines in order",
     {Line("Reset Reader\n"), Line("<02>"), Line("<03>\n")},
     "Reset Reader\n<02><03>\n",
     false},
    {"paused lines come once, after the earlier ones, on resume",
     {Line("a\n"), kPause, Line("b\n"), Line("c\n"), Line("d\n"), kPause},
     "a\nb\nc\nd\n",
     false},
    {"paused lines are held back", {Line("a\n"), kPause, Line("b\n")}, "a\n", true},
    {"clear while paused drops the held lines",
     {Line("a\n"), kPause, Line("b\n"), kClear, kPause},
     "",
     false},
    {"clear keeps the pause; later lines wait for resume", {kPause, kClear, Line("x\n")}, "", true},
    {"clear while paused, later lines shown on resume",
     {kPause, Line("a\n"), kClear, Line("x\n"), kPause},
     "x\n",
     false},
    {"a second pause and resume with no new text appends nothing",
     {kPause, Line("a\n"), kPause, kPause, kPause},
     "a\n",
     false},
    {"clear while running", {Line("a\n"), kClear, Line("b\n")}, "b\n", false},
    {"8-bit text",
     {Line("Temperature:   21.50 \xB0"
           "C\n")},
     "Temperature:   21.50 \xB0"
     "C\n",
     false},
};

TEST_F(MainWindowTest, ConsolePauseResumeAndClear) {
    CConsole* console = frame->m_console;
    guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_CLEAR); // the start-up lines
    for (const ConsoleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Text:
                console->AddText(step.text);
                break;
            case Step::Pause:
                guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_PAUSE);
                break;
            case Step::Clear:
                guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_CLEAR);
                break;
            }
        }
        EXPECT_EQ(guitest::Text(console->m_textCtrlConsole), c.shown);
        EXPECT_EQ(console->IsPaused(), c.paused);
        EXPECT_EQ(console->m_consoleToolBar->GetToolState(ID_TOOL_PAUSE), c.paused);
        // Back to a running, empty console for the next case.
        if (console->IsPaused()) {
            guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_PAUSE);
        }
        guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_CLEAR);
    }
}

// The reader writes its lines on the worker thread: they reach the console on the GUI thread in the order
// written, and a line the GUI thread writes afterwards comes after them, not before those still queued.
TEST_F(MainWindowTest, LinesFromTheWorkerArriveInOrder) {
    CConsole* console = frame->m_console;
    guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_CLEAR); // the start-up lines
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "Tag Read Bank " + std::to_string(i) + "\n";
    }
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            frame->m_consoleSink->AddText("Tag Read Bank " + std::to_string(i) + "\n");
        }
    });
    worker.join();
    frame->m_consoleSink->AddText("Settings file written\n");
    EXPECT_EQ(guitest::Text(console->m_textCtrlConsole), expected + "Settings file written\n");
    guitest::Pump(std::chrono::milliseconds(50));
    EXPECT_EQ(guitest::Text(console->m_textCtrlConsole), expected + "Settings file written\n");
}

TEST_F(MainWindowTest, ConsoleWindowLayout) {
    CConsole* console = frame->m_console;
    EXPECT_EQ(guitest::Text(console), "Reader Console");
    EXPECT_EQ(console->GetSize(), wxSize(500, 300));
    EXPECT_EQ(console->GetParent(), frame);
    EXPECT_TRUE(console->GetIcons().GetIconCount() > 0);
    EXPECT_EQ(console->m_consoleToolBar->GetToolShortHelp(ID_TOOL_PAUSE), "Start / Stop Updating");
    EXPECT_EQ(console->m_consoleToolBar->GetToolShortHelp(ID_TOOL_CLEAR), "Clear Console");
    EXPECT_EQ(cp1252::FromWx(console->m_consoleToolBar->GetToolShortHelp(ID_TOOL_SAVE)), "Save Console\x85");
    EXPECT_EQ(console->m_consoleToolBar->GetToolPos(ID_TOOL_SAVE), 2);
    EXPECT_TRUE(guitest::ToolShows(console->m_consoleToolBar, ID_TOOL_PAUSE, "ICO_PAUSE"));
    EXPECT_TRUE(guitest::ToolShows(console->m_consoleToolBar, ID_TOOL_CLEAR, "ICO_CLEAR"));
    EXPECT_TRUE(guitest::ToolShows(console->m_consoleToolBar, ID_TOOL_SAVE, "ICO_SAVE"));
    EXPECT_EQ(console->m_consoleStatusBar->GetFieldsCount(), 1);

    // New text takes the blue fixed-pitch default style.
    console->AddText("Tag Inventory\n");
    wxTextAttr style;
    ASSERT_TRUE(console->m_textCtrlConsole->GetStyle(1, style));
    EXPECT_EQ(style.GetTextColour(), *wxBLUE);
    EXPECT_EQ(style.GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
    EXPECT_EQ(style.GetFont().GetPointSize(), 8);
}

// A console that nobody owns tells nobody: closing it only hides it.
TEST_F(MainWindowTest, ConsoleWithoutOwnerHidesItselfOnClose) {
    CConsole* console = new CConsole(nullptr);
    console->Show();
    guitest::Pump(std::chrono::milliseconds(100));
    guitest::CloseWindow(console);
    guitest::Pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(console->IsShown());
    EXPECT_FALSE(console->IsBeingDeleted());
    EXPECT_TRUE(frame->IsShown());
    console->Destroy();
}

TEST(ConsoleText, StampsEachLineStartAcrossPieces) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a\n", "b\n"}, "T a\nT b\n"},
        {{"<02>", "<03>\n"}, "T <02><03>\n"}, // one line sent in pieces gets one stamp
        {{"a\nb", "c\n\n"}, "T a\nT bc\nT \n"},
        {{"a\r\n"}, "T a\r\n"},
        {{""}, ""},
    };
    for (const auto& [pieces, stamped] : cases) {
        bool atLineStart = true;
        std::string out;
        for (const std::string& piece : pieces) {
            out += StampLines(piece, "T ", atLineStart);
        }
        EXPECT_EQ(out, stamped);
    }
}

// Time stamps are off at start; once on, each line that arrives carries the local time it came, and the
// console saves what it shows byte for byte.
TEST_F(MainWindowTest, ConsoleTimeStampsAndSave) {
    CConsole* console = frame->m_console;
    EXPECT_FALSE(frame->m_menuItemTimeStamps->IsChecked());
    EXPECT_FALSE(console->TimeStamps());
    guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_CLEAR);
    console->AddText("Reset Reader\n");
    guitest::ChooseMenuItem(frame->m_menuItemTimeStamps);
    EXPECT_TRUE(console->TimeStamps());
    console->AddText("<02>");
    console->AddText("<03>\n");
    console->AddText("Temperature:   21.50 \xB0"
                     "C\n");
    guitest::ChooseMenuItem(frame->m_menuItemTimeStamps);
    console->AddText("Tag Inventory\n");
    const std::string shown = guitest::Text(console->m_textCtrlConsole);
    EXPECT_TRUE(std::regex_match(shown, std::regex("Reset Reader\n"
                                                   "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} <02><03>\n"
                                                   "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Temperature:   21.50 \xB0"
                                                   "C\n"
                                                   "Tag Inventory\n")))
        << shown;

    char pattern[] = "/tmp/tagmeter-console-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "Console.txt").string();
    wxTEST_DIALOG(guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_SAVE),
                  wxExpectModal<wxFileDialog>(path));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), shown);

    // A file that cannot be written: said in a message box and in the console.
    const std::string nowhere = (folder / "Taken.txt").string();
    std::filesystem::create_directory(nowhere);
    wxTEST_DIALOG(guitest::ClickTool(console->m_consoleToolBar, ID_TOOL_SAVE),
                  wxExpectModal<wxFileDialog>(nowhere), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_NE(
        guitest::Text(console->m_textCtrlConsole).find(nowhere + " could not be written: Is a directory\n"),
        std::string::npos);
    std::filesystem::remove_all(folder);
}

} // namespace
