// Real key presses through the X server reach the main window's accelerators. The keyboard focus must be
// this program's alone, so it runs on an X server of its own.
#include <string>

#include "ShellFixture.h"

namespace {

const bool kOwnDisplay = guitest::UseOwnDisplay();

using guitest::Text;

TEST_F(MainWindowTest, FunctionKeysOpenAboutAndHistory) {
    struct KeyCase {
        int key;
        const char* title;
    };
    for (const KeyCase& c : {KeyCase{WXK_F1, "About"}, KeyCase{WXK_F2, "History"}}) {
        std::string title;
        guitest::OnNextModal([&](wxDialog& dialog) {
            title = Text(&dialog);
            guitest::CloseWindow(&dialog);
        });
        ASSERT_TRUE(guitest::PressKey(frame, c.key));
        EXPECT_TRUE(guitest::WaitUntil([&] { return !title.empty(); }, std::chrono::seconds(3))) << c.title;
        EXPECT_EQ(title, c.title);
    }
}

TEST_F(MainWindowTest, AltF4EndsTheProgram) {
    ASSERT_TRUE(guitest::PressKey(frame, WXK_F4, wxMOD_ALT));
    EXPECT_TRUE(guitest::WaitUntil([&] { return FrameGone(); }, std::chrono::seconds(3)));
}

} // namespace
