// What the program remembers between runs: a round trip through the settings file in this process's own
// config folder, a damaged or unreadable file, and fields out of range.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConnectDialog.h"
#include "Console.h"
#include "Cp1252.h"
#include "ShellFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Text;

class SettingsTest : public MainWindowTest {
protected:
    // fn_str gives the name in the encoding of the file system, which is what std::filesystem
    // expects on this platform.
    static std::filesystem::path File() { return std::string(RememberedSettingsPath().fn_str()); }

    static void Write(const std::string& content) {
        std::filesystem::create_directories(File().parent_path());
        // Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed
        // and closed at the end of this statement, before a window can read it.
        std::ofstream(File(), std::ios::binary) << content;
    }

    // Leaves the current window as the user does (which saves what it shows) and starts the next run's.
    void Restart() {
        guitest::CloseWindow(frame);
        // The new window may only open once the old one has gone, or it could read the file before
        // the save.
        ASSERT_TRUE(guitest::WaitUntil([&] { return FrameGone(); }));
        guitest::Pump(50ms);
        Open();
    }
    // A new window without saving the old one.
    void Reopen() {
        // Destroy sends no close event, unlike the close box, so the old window gets no chance to
        // save.
        frame->Destroy();
        guitest::Pump(50ms);
        Open();
    }
    void Open() {
        frame = new CMainFrame(nullptr);
        frame->Show();
        guitest::Pump(50ms);
    }

    // The connect dialog as it opens; closed again with its close box.
    void InConnectDialog(const std::function<void(CConnectDialog&)>& body) {
        // Registered before the click, because the click returns only after the dialog has ended;
        // that is also why capturing body by reference is enough. If a different dialog came up,
        // the cast to a reference would throw instead of testing the wrong window.
        guitest::OnNextModal([&](wxDialog& dialog) {
            body(dynamic_cast<CConnectDialog&>(dialog));
            guitest::CloseWindow(&dialog);
        });
        guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
    }

    // Picks the messages about the settings file out of the current window's console. The pattern
    // cannot run past a line feed, so two messages give two entries, each with its line feed at
    // the end. The iterator refers to the text and the pattern, so both are named locals that
    // outlive the loop.
    std::vector<std::string> SettingsLines() const {
        const std::string console = Text(frame->m_console->m_textCtrlConsole);
        std::vector<std::string> lines;
        const std::regex line("Settings file [^\n]*\n");
        for (auto it = std::sregex_iterator(console.begin(), console.end(), line);
             it != std::sregex_iterator(); ++it) {
            lines.push_back(it->str());
        }
        return lines;
    }

    void ExpectDefaults() {
        EXPECT_EQ(Text(frame->m_textCtrlInterval), "30");
        EXPECT_EQ(Text(frame->m_textCtrlLoadTime), "7");
        EXPECT_FALSE(frame->m_checkBoxContinuous->GetValue());
        // 640x543, taller where the pages need it (their charts' least height).
        EXPECT_EQ(frame->GetSize().x, 640);
        EXPECT_GE(frame->GetSize().y, 543);
        InConnectDialog([](CConnectDialog& d) {
            EXPECT_TRUE(d.MakerBoxOf(CReader::BackendFeig)->GetValue());
            EXPECT_EQ(Text(d.m_textCtrlDeviceAddr), "063");
            EXPECT_EQ(Text(d.m_textCtrlPcAddr), "017");
        });
    }
};

TEST_F(SettingsTest, LaterStartsRestoreWhatTheUserChoseLast) {
    EXPECT_FALSE(std::filesystem::exists(File())) << "a first start writes nothing before it ends";
    EXPECT_EQ(File().filename(), "tagmeter.conf");
    EXPECT_EQ(File().parent_path().filename(), "tagmeter");
    EXPECT_EQ(File().parent_path().parent_path(), std::getenv("XDG_CONFIG_HOME"));

    InConnectDialog([](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(CReader::BackendTervik));
        d.m_textCtrlDeviceAddr->SetValue("42");
        d.m_textCtrlPcAddr->SetValue("300"); // not a bus address: the last good one stays
    });
    frame->m_textCtrlInterval->SetValue("45");
    frame->m_textCtrlLoadTime->SetValue("3");
    frame->m_textCtrlLowerLimit->SetValue("-18,5");
    frame->m_textCtrlUpperLimit->SetValue("8");
    frame->m_textCtrlReference->SetValue("21.5"); // belongs to the session: not kept
    guitest::Click(frame->m_checkBoxContinuous);
    frame->SetSize(720, 600);
    frame->Move(30, 40);
    guitest::Pump(50ms);
    Restart();

    EXPECT_EQ(Text(frame->m_textCtrlInterval), "45");
    EXPECT_EQ(Text(frame->m_textCtrlLoadTime), "3");
    EXPECT_EQ(Text(frame->m_textCtrlLowerLimit), "-18.50");
    EXPECT_EQ(Text(frame->m_textCtrlUpperLimit), "8.00");
    EXPECT_EQ(Text(frame->m_textCtrlReference), "");
    EXPECT_EQ(frame->m_chartMeasurements->OutsidePoints().size(), 0u);
    EXPECT_NE(
        cp1252::FromWx(frame->m_staticTextMeasurementStatistics->GetLabel()).find("Limits: -18.50 .. 8.00"),
        std::string::npos);
    EXPECT_TRUE(frame->m_checkBoxContinuous->GetValue());
    EXPECT_EQ(frame->GetSize(), wxSize(720, 600));
    EXPECT_EQ(frame->GetPosition(), wxPoint(30, 40));
    EXPECT_TRUE(SettingsLines().empty());
    InConnectDialog([&](CConnectDialog& d) {
        EXPECT_TRUE(d.MakerBoxOf(CReader::BackendTervik)->GetValue());
        EXPECT_FALSE(d.MakerBoxOf(CReader::BackendFeig)->GetValue());
        EXPECT_TRUE(frame->m_reader->ScanSelected(CReader::BackendTervik));
        EXPECT_TRUE(d.m_textCtrlDeviceAddr->IsEditable());
        EXPECT_EQ(Text(d.m_textCtrlDeviceAddr), "042");
        EXPECT_EQ(Text(d.m_textCtrlPcAddr), "017");
        EXPECT_EQ(d.m_gaugeScan->GetRange(), 18);
        guitest::Click(d.MakerBoxOf(CReader::BackendScemtec));
    });
    // The connect dialog's choice is kept as soon as it ends, even if the program is then killed.
    Reopen();
    InConnectDialog([](CConnectDialog& d) {
        EXPECT_TRUE(d.MakerBoxOf(CReader::BackendScemtec)->GetValue());
        EXPECT_EQ(d.m_gaugeScan->GetRange(), 54);
    });
}

TEST_F(SettingsTest, DamagedOrUnreadableFileIsIgnoredWithOneConsoleLine) {
    // Most cases hold a well-formed Interval=45, so finding the default 30 afterwards proves that
    // the whole file was dropped and not just its bad line. The binary case gives its length, 10,
    // because the zero bytes would otherwise end the string early, and it is split after \x7F so
    // that the E is not read as another hex digit.
    const std::pair<const char*, std::string> cases[] = {
        {"binary", std::string("\x7F"
                               "ELF\x02\x01\x01\0\0\0",
                               10) +
                       "[Measurement]\nInterval=45\n"},
        {"empty key", "[Measurement]\nInterval=45\n=2\n"},
        {"nested group", "[Measurement/Old]\nInterval=45\n"},
        {"text, not settings", "Interval 45\n"},
        {"not UTF-8", "[Measurement]\nInterval=45\nLoadTime=\xFF\xFE\n"},
        {"key twice", "[Measurement]\nInterval=45\nInterval=50\n"},
        {"a folder in its place", ""},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        // Clears whatever the previous round left, a file or a folder; having nothing to remove is
        // no error.
        std::filesystem::remove_all(File());
        if (std::string(name) == "a folder in its place") {
            std::filesystem::create_directories(File());
        } else {
            Write(content);
        }
        Reopen();
        const std::vector<std::string> lines = SettingsLines();
        // One message for the whole file, however much of it is bad; single fields are reported
        // only when the file itself can be read.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(
            std::regex_match(lines[0], std::regex("Settings file .*tagmeter.conf (is damaged|cannot be "
                                                  "read).*, ignored\n")))
            << lines[0];
        ExpectDefaults();
    }
    // Closing the window replaces the damaged file with good settings.
    std::filesystem::remove_all(File());
    Write("[Measurement]\n=2\n");
    Reopen();
    // Reopen has loaded the damaged file; this closes that window, which saves, and the next one
    // must find nothing to complain about.
    Restart();
    EXPECT_TRUE(SettingsLines().empty());
}

// A pipe in the file's place has no end: it is not read, so the window starts at once with the defaults, and
// closing it does not wait for a reader of the pipe either.
TEST_F(SettingsTest, PipeInPlaceOfTheFileIsNotWaitedFor) {
    std::filesystem::create_directories(File().parent_path());
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    // Should the window wait for the pipe, a writer that comes and goes after the deadline lets it go on.
    std::atomic<bool> started{false};
    // The path is worked out here, on the main thread, and copied into the thread. Fifty waits of
    // 100 ms make a deadline of 5 s, longer than the 3 s allowed below, so a window that blocks
    // fails the test instead of hanging it.
    std::thread watchdog([&started, path = File()] {
        for (int waited = 0; waited < 50 && !started; ++waited) {
            std::this_thread::sleep_for(100ms);
        }
        if (!started) {
            // Without waiting, opening a pipe for writing succeeds only if someone has it open for
            // reading, so the watchdog cannot get stuck itself. Closing it again gives that reader
            // its end of file.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    const auto opening = std::chrono::steady_clock::now();
    Reopen();
    started = true;
    // Joined before the first ASSERT, which may leave the function: destroying a thread that is
    // still joinable ends the program. The wait of up to about 100 ms counts towards the time
    // measured below.
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - opening, 3s) << "the window waited for the pipe";
    const std::vector<std::string> lines = SettingsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Settings file .*tagmeter.conf cannot be read \\(not a "
                                                      "regular file\\), ignored\n")))
        << lines[0];
    ExpectDefaults();

    const auto closing = std::chrono::steady_clock::now();
    guitest::CloseWindow(frame);
    ASSERT_TRUE(guitest::WaitUntil([&] { return FrameGone(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 3s) << "closing waited for a reader of the pipe";
    // The save on closing must leave the pipe as it is, neither written over nor replaced by a
    // file.
    EXPECT_TRUE(std::filesystem::is_fifo(File()));
    guitest::Pump(50ms);
    // Leaves the fixture with a live window again at the end of the test.
    Open();
}

TEST_F(SettingsTest, FieldsOutOfRangeAreIgnoredOneByOne) {
    Write("[ConnectDialog]\nMaker=CAEN\nDeviceAddress=254\nPcAddress=5\n"
          "[Measurement]\nContinuous=2\nInterval=-1\nLoadTime=12\nLowerLimit=cold\nUpperLimit=30\n"
          "[MainWindow]\nX=99999\nY=0\nWidth=100\nHeight=600\n");
    Reopen();
    const std::vector<std::string> lines = SettingsLines();
    std::string all;
    for (const std::string& line : lines) {
        all += line;
    }
    for (const char* field :
         {"ConnectDialog/Maker = CAEN", "ConnectDialog/DeviceAddress = 254", "Measurement/Continuous = 2",
          "Measurement/Interval = -1", "Measurement/LowerLimit = cold", "MainWindow/Width = 100",
          "MainWindow/X = 99999"}) {
        EXPECT_NE(all.find(field), std::string::npos) << field << " in\n" << all;
    }
    EXPECT_EQ(lines.size(), 7u) << all;
    EXPECT_EQ(Text(frame->m_textCtrlLowerLimit), "");
    EXPECT_EQ(Text(frame->m_textCtrlUpperLimit), "30.00");
    EXPECT_EQ(Text(frame->m_textCtrlLoadTime), "12");
    EXPECT_EQ(Text(frame->m_textCtrlInterval), "30");
    EXPECT_FALSE(frame->m_checkBoxContinuous->GetValue());
    // 640x543, taller where the pages need it (their charts' least height).
    EXPECT_EQ(frame->GetSize().x, 640);
    EXPECT_GE(frame->GetSize().y, 543);
    InConnectDialog([](CConnectDialog& d) {
        EXPECT_TRUE(d.MakerBoxOf(CReader::BackendFeig)->GetValue());
        EXPECT_EQ(Text(d.m_textCtrlDeviceAddr), "063");
        EXPECT_EQ(Text(d.m_textCtrlPcAddr), "005");
    });
}

} // namespace
