// The tagmeter program as a user runs it, ended from outside: Ctrl-C in its terminal (SIGINT), a closed
// terminal (SIGHUP) or a kill (SIGTERM) during a measurement's load time must end it as File > Exit does,
// with the tag's stop command and the field off on the reader's side and the settings written. The program
// runs on an X server of the test's own (key presses go where the focus is, which windows of other tests
// would take) and is driven by the keyboard through xdotool, against the simulated Tervik reader of the test.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "BusReaderSim.h"
#include "ChildProcess.h"
#include "CommandCodes.h"
#include "SimTag.h"

namespace {

using namespace tooltest;

const std::string kTagmeter = TAGMETER_PATH;
const std::string kMainTitle = "QZL3902 Batteryless Temperature Measurement";

// TID word 14, the tag's command word, and the commands the measurement writes there.
constexpr uint8_t kCommandBlock = 2 * 64 + 14;
constexpr uint16_t kTagStart = 0x1000;
constexpr uint16_t kTagStop = 0x2000;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Xvfb picks a free display itself and says which on its standard output.
class XServer {
public:
    XServer() {
        const std::optional<std::string> number = m_server.FirstLine(10s);
        if (number && !number->empty()) {
            m_display = ":" + *number;
        }
    }
    const std::string& Display() const { return m_display; }

    // xdotool on this display; its standard output.
    Finished Xdotool(std::vector<std::string> args, std::chrono::milliseconds limit = 10s) const {
        args.insert(args.begin(), "xdotool");
        return RunToEnd(args, {{"DISPLAY", m_display}}, limit);
    }
    // The first window whose title holds `title`; "" when none comes within `limit`.
    std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 30s) const {
        std::string window;
        WaitUntil(
            [&] {
                const Finished search = Xdotool({"search", "--onlyvisible", "--name", title}, 5s);
                window = search.status == 0 ? search.output.substr(0, search.output.find('\n')) : "";
                return !window.empty();
            },
            limit);
        return window;
    }
    // Gives `window` the keyboard focus and types `keys` (xdotool's names) one after the other.
    void Type(const std::string& window, const std::vector<std::string>& keys) const {
        Xdotool({"windowfocus", "--sync", window});
        for (const std::string& key : keys) {
            Xdotool({"key", "--delay", "0", key});
            std::this_thread::sleep_for(250ms);
        }
    }
    // What the screen shows, for a step that did not come to its end.
    std::string Keep(const std::string& step) const {
        const std::string file = testing::TempDir() + "tagmeter-window-signal-" + step + ".png";
        RunToEnd({"import", "-window", "root", file}, {{"DISPLAY", m_display}}, 20s);
        return " (the screen is in " + file + ")";
    }

private:
    ChildProcess m_server{{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}};
    std::string m_display;
};

class WindowSignalTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(reader.Start());
        std::filesystem::create_directories(ConfigFile().parent_path());
    }

    std::filesystem::path ConfigFile() const {
        return std::filesystem::path(folder.Path()) / "config" / "tagmeter" / "tagmeter.conf";
    }

    // The settings a user left: the Tervik reader ticked, a load time long enough to signal in.
    void Remember(const std::string& settings) {
        std::ofstream(ConfigFile()) << "[ConnectDialog]\nMaker=Tervik\n" << settings;
    }

    // Starts tagmeter in the test's folder with COM1 the simulated reader; returns its main window.
    std::string StartWindow() {
        window = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", folder.Path(), kTagmeter},
            EnvChanges{{"DISPLAY", x.Display()},
                       {"TAGMETER_COM_PORTS", reader.DevicePath()},
                       {"XDG_CONFIG_HOME", folder.Path() + "/config"}});
        const std::string main = x.WaitForWindow(kMainTitle);
        EXPECT_FALSE(main.empty()) << window->ErrorOutput() << x.Keep("start");
        return main;
    }

    size_t Requests() const { return reader.Requests().size(); }

    // Whether a request from number `from` on has `command` and its data pass `test`.
    bool Sent(size_t from, uint8_t command, const std::function<bool(std::span<const uint8_t>)>& test) const {
        const std::vector<sim::BusRequest> requests = reader.Requests();
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i].Command() == command && test(requests[i].Data())) {
                return true;
            }
        }
        return false;
    }
    bool WaitSent(size_t from, uint8_t command, const std::function<bool(std::span<const uint8_t>)>& test,
                  std::chrono::milliseconds limit = 20s) const {
        return WaitUntil([&] { return Sent(from, command, test); }, limit);
    }
    static bool Any(std::span<const uint8_t>) { return true; }
    // A write of `value` into the tag's command word.
    static std::function<bool(std::span<const uint8_t>)> Command(uint16_t value) {
        return [value](std::span<const uint8_t> data) {
            return data.size() >= 4 && data[2] == kCommandBlock && data[data.size() - 2] == (value >> 8) &&
                   data[data.size() - 1] == (value & 0xFF);
        };
    }
    // Whether the last trigger request switched the field off.
    bool FieldLeftOff() const {
        const auto requests = reader.Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->Command() == tarnet::kCmdTrigger) {
                return !it->Data().empty() && it->Data()[0] == 0x00;
            }
        }
        return false;
    }

    // File > Connect Reader, Scan, OK: the focus starts on the dialog's state line, Scan follows it and OK
    // (enabled once the reader is found) follows Scan.
    void Connect(const std::string& main) {
        x.Type(main, {"alt+f", "c"});
        const std::string dialog = x.WaitForWindow("Connect Reader");
        ASSERT_FALSE(dialog.empty()) << x.Keep("connect");
        const size_t mark = Requests();
        x.Type(dialog, {"Tab", "space"});
        ASSERT_TRUE(WaitSent(mark, tarnet::kCmdVersion, Any)) << x.Keep("scan");
        std::this_thread::sleep_for(500ms);
        x.Type(dialog, {"Tab", "space"});
        ASSERT_TRUE(WaitSent(mark, tarnet::kCmdReset, Any)) << x.Keep("ok");
    }

    // On the measurement page: RF On, then Start Measurement once it is enabled; returns when the start
    // command has gone out. After the dialog the focus is on the notebook's tab; the switch holds "RF On /
    // Off" while it works, which takes the focus away, and the next Tab begins at the tab again.
    void StartMeasurement(const std::string& main) {
        size_t mark = Requests();
        x.Type(main, {"Right", "Tab", "Tab", "space"});
        ASSERT_TRUE(WaitSent(mark, tarnet::kCmdTrigger, [](auto data) {
            return !data.empty() && data[0] != 0x00;
        })) << x.Keep("rf-on");
        // The trigger's own 2 s and the field's 3 s to settle; then "Start Measurement" is enabled.
        std::this_thread::sleep_for(6500ms);
        mark = Requests();
        x.Type(main, {"Tab", "Tab", "Tab", "Tab", "space"});
        ASSERT_TRUE(WaitSent(mark, tarnet::kCmdWriteBlock, Command(kTagStart)))
            << x.Keep("start-measurement");
    }

    TempFolder folder;
    XServer x;
    sim::SimTag tag;
    sim::BusReaderSim reader{tag};
    std::unique_ptr<ChildProcess> window;
};

// Each signal in the middle of a 30 s load time: the step is cut, the tag stopped, the field switched off and
// the settings written (the file was removed after the connection), within a few seconds, with status 0.
TEST_F(WindowSignalTest, EachSignalDuringTheLoadTimeStopsTheTagAndKeepsTheSettings) {
    for (const auto& [signal, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        Remember("[Measurement]\nLoadTime=30\n");
        const std::string main = StartWindow();
        ASSERT_FALSE(main.empty());
        ASSERT_NO_FATAL_FAILURE(Connect(main));
        std::filesystem::remove(ConfigFile());
        ASSERT_NO_FATAL_FAILURE(StartMeasurement(main));
        const size_t started = Requests();
        std::this_thread::sleep_for(500ms);

        window->Signal(signal);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(window->Wait(15s), 0) << window->ErrorOutput();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s) << "the load time was not cut";
        EXPECT_TRUE(Sent(started, tarnet::kCmdWriteBlock, Command(kTagStop))) << "the tag was not stopped";
        EXPECT_EQ(tag.Word(sim::BankTid, 14), kTagStop);
        EXPECT_TRUE(FieldLeftOff());
        EXPECT_NE(window->ErrorOutput().find("tagmeter: " + std::string(name) + ": closing the window\n"),
                  std::string::npos)
            << window->ErrorOutput();
        const std::string settings = ReadFile(ConfigFile().string());
        EXPECT_NE(settings.find("Maker=Tervik\n"), std::string::npos) << settings;
        EXPECT_NE(settings.find("LoadTime=30\n"), std::string::npos) << settings;
    }
}

// A signal while the connect dialog is open ends the dialog first, then the window, settings written.
TEST_F(WindowSignalTest, SignalWhileTheConnectDialogIsOpenClosesBoth) {
    Remember("");
    const std::string main = StartWindow();
    ASSERT_FALSE(main.empty());
    x.Type(main, {"alt+f", "c"});
    ASSERT_FALSE(x.WaitForWindow("Connect Reader").empty()) << x.Keep("connect");
    std::filesystem::remove(ConfigFile());

    window->Signal(SIGTERM);
    EXPECT_EQ(window->Wait(15s), 0) << window->ErrorOutput();
    EXPECT_NE(ReadFile(ConfigFile().string()).find("Maker=Tervik\n"), std::string::npos);
}

// A second signal while the window closes (each answer of the reader takes 0.8 s here) ends it at once, with
// the status a shell shows for that signal.
TEST_F(WindowSignalTest, SecondSignalWhileClosingEndsAtOnce) {
    Remember("[Measurement]\nLoadTime=30\n");
    const std::string main = StartWindow();
    ASSERT_FALSE(main.empty());
    ASSERT_NO_FATAL_FAILURE(Connect(main));
    ASSERT_NO_FATAL_FAILURE(StartMeasurement(main));
    reader.SetLineFaults({.answerTime = 800ms});

    window->Signal(SIGTERM);
    std::this_thread::sleep_for(300ms);
    window->Signal(SIGINT);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(window->Wait(10s), 128 + SIGINT) << window->ErrorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 500ms);
}

} // namespace
