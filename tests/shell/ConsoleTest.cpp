#include <string>
#include <vector>

#include "Console.h"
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

TEST_F(MainWindowTest, ConsoleWindowLayout) {
    CConsole* console = frame->m_console;
    EXPECT_EQ(guitest::Text(console), "Reader Console");
    EXPECT_EQ(console->GetSize(), wxSize(500, 300));
    EXPECT_EQ(console->GetParent(), frame);
    EXPECT_TRUE(console->GetIcons().GetIconCount() > 0);
    EXPECT_EQ(console->m_consoleToolBar->GetToolShortHelp(ID_TOOL_PAUSE), "Start / Stop Updating");
    EXPECT_EQ(console->m_consoleToolBar->GetToolShortHelp(ID_TOOL_CLEAR), "Clear Console");
    EXPECT_TRUE(guitest::ToolShows(console->m_consoleToolBar, ID_TOOL_PAUSE, "ICO_PAUSE"));
    EXPECT_TRUE(guitest::ToolShows(console->m_consoleToolBar, ID_TOOL_CLEAR, "ICO_CLEAR"));
    EXPECT_EQ(console->m_consoleStatusBar->GetFieldsCount(), 1);

    // New text takes the blue fixed-pitch default style.
    console->AddText("Tag Inventory\n");
    wxTextAttr style;
    ASSERT_TRUE(console->m_textCtrlConsole->GetStyle(1, style));
    EXPECT_EQ(style.GetTextColour(), *wxBLUE);
    EXPECT_EQ(style.GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
    EXPECT_EQ(style.GetFont().GetPointSize(), 8);
}

} // namespace
