// tagmeter.exe under Wine on an X server (xvfb-run), driven by the keyboard as a user would: it starts,
// connects through the connect dialog to a simulated Tervik reader on COM1, runs an inventory and Get Monitor
// Results, and writes MemoryDump.txt, which must equal the Linux tagmeter-cli's dump of a fresh simulator
// with the same tag. A picture of the main window is kept.
//
// Settings come from the environment (set by the Windows build's test registration):
//   TAGMETER_WINE             the wine64 loader; when empty, the program runs natively (to try the driver
//   with
//                             the Linux tagmeter in place of the .exe; its settings then go to a fresh
//                             folder)
//   TAGMETER_WINE_GUI         tagmeter.exe, with Tarnet.dll beside it
//   TAGMETER_WINE_PREFIX      a folder for the Wine prefix of this run (made afresh)
//   TAGMETER_WINE_SCREENSHOT  the PNG file for the picture of the main window
#include "ChildProcess.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tooltest;
using winetest::Setting;

const std::string kTagsim = TAGSIM_PATH;
const std::string kLinuxCli = TAGMETER_CLI_PATH;
const std::string kMainTitle = "QZL3902 Batteryless Temperature Measurement";
const std::vector<std::string> kTag = {"--reader", "tervik", "--temperature", "21.5"};

// The first shown window whose title contains `title`; "" while there is none. (Wine keeps the X window of a
// closed dialog, unmapped.)
std::string FindWindow(const std::string& title) {
    const Finished search = RunToEnd({"xdotool", "search", "--onlyvisible", "--name", title}, {}, 5s);
    return search.status == 0 ? search.output.substr(0, search.output.find('\n')) : "";
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// Gives `window` the keyboard focus and types `keys` (xdotool's names), one after the other.
void Type(const std::string& window, const std::vector<std::string>& keys) {
    RunToEnd({"xdotool", "windowfocus", "--sync", window}, {}, 5s);
    for (const std::string& key : keys) {
        RunToEnd({"xdotool", "key", "--delay", "0", key}, {}, 5s);
        std::this_thread::sleep_for(250ms);
    }
}

class GuiUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        program = Setting("TAGMETER_WINE_GUI");
        screenshot = Setting("TAGMETER_WINE_SCREENSHOT");
        ASSERT_FALSE(program.empty() || screenshot.empty())
            << "TAGMETER_WINE_GUI and TAGMETER_WINE_SCREENSHOT must be set";
        ASSERT_TRUE(fs::exists(program)) << program;
        ASSERT_FALSE(Setting("DISPLAY").empty()) << "no X server: run under xvfb-run";
        fs::create_directories(fs::path(screenshot).parent_path());
        if (!Setting("TAGMETER_WINE").empty()) {
            prefix = winetest::WinePrefix(Setting("TAGMETER_WINE"), Setting("TAGMETER_WINE_PREFIX"));
            ASSERT_EQ(prefix.Make(), "");
        }
    }
    void TearDown() override {
        if (!prefix.Wine().empty()) {
            prefix.StopServer();
        }
    }

    // Keeps what the screen shows now, for a step that did not come to its end.
    std::string KeepScreen(const std::string& why) {
        const std::string file = fs::path(screenshot).replace_extension(".failed.png").string();
        RunToEnd({"import", "-window", "root", file}, {}, 20s);
        return why + " (the screen is in " + file + ")";
    }

    std::unique_ptr<ChildProcess> StartSimulator(std::string& device) {
        std::vector<std::string> argv{kTagsim};
        argv.insert(argv.end(), kTag.begin(), kTag.end());
        auto sim = std::make_unique<ChildProcess>(argv);
        device = sim->FirstLine(5s).value_or("");
        return sim;
    }

    std::string program, screenshot;
    winetest::WinePrefix prefix{"", ""};
    TempFolder folder;
};

TEST_F(GuiUnderWine, ConnectInventoryAndMemoryDumpThroughTheWindow) {
    std::string device;
    const auto sim = StartSimulator(device);
    ASSERT_FALSE(device.empty()) << sim->ErrorOutput();

    const bool underWine = !prefix.Wine().empty();
    std::vector<std::string> command{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.Path()};
    EnvChanges env;
    if (underWine) {
        ASSERT_EQ(prefix.MapPort(1, device), "");
        command.push_back(prefix.Wine());
    } else {
        env["TAGMETER_COM_PORTS"] = device;
        env["XDG_CONFIG_HOME"] = folder.Path() + "/config";
    }
    command.push_back(program);
    // The pointer starts in the middle of the screen, over the window: a tool tip would cover the picture.
    RunToEnd({"xdotool", "mousemove", "1279", "1023"}, {}, 5s);
    ChildProcess window(command, env);
    ASSERT_TRUE(window.Started());

    std::string main;
    ASSERT_TRUE(WaitUntil([&] { return !(main = FindWindow(kMainTitle)).empty(); }, 90s))
        << KeepScreen("no main window") << window.ErrorOutput();

    // File > Connect Reader. The dialog's tab order runs (the state line), Scan, OK (skipped while disabled),
    // the makers' boxes in grid order (Feig, Scemtec, Harting, Tervik) and (the two addresses), where Windows
    // leaves the read-only fields in brackets out and GTK does not; the focus starts on the first. Backwards
    // from there to Tervik, whose tick unticks Feig (ticked at the first start), and on to Scan.
    const std::vector<std::string> toTervik =
        underWine ? std::vector<std::string>{"shift+Tab"}
                  : std::vector<std::string>{"shift+Tab", "shift+Tab", "shift+Tab"};
    Type(main, {"alt+f", "c"});
    std::string dialog;
    ASSERT_TRUE(WaitUntil([&] { return !(dialog = FindWindow("Connect Reader")).empty(); }, 20s))
        << KeepScreen("no connect dialog");
    Type(dialog, toTervik);
    Type(dialog, {"space", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"});
    // The scan of one port with a reader that answers at once; then OK, enabled by the reader found.
    std::this_thread::sleep_for(5s);
    Type(dialog, {"Tab", "space"});
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Connect Reader").empty(); }, 20s))
        << KeepScreen("the connect dialog did not close: no reader found?");

    // The focus is back on the notebook's tab, and Inventory is the first button of the page.
    Type(main, {"Tab", "space"});
    std::this_thread::sleep_for(5s);
    // Two pages on, Get Monitor Results is the first button of the Results page. Toolkits differ in whether a
    // page change moves the focus into the page, so each further Tab tries the next control: a space there
    // starts nothing but on the button.
    Type(main, {"shift+Tab", "ctrl+Page_Down", "ctrl+Page_Down"});
    const fs::path dump = fs::path(folder.Path()) / "MemoryDump.txt";
    bool read = false;
    for (int tries = 0; tries < 4 && !read; ++tries) {
        Type(main, {"space"});
        read = WaitUntil([&] { return fs::exists(dump); }, 8s);
        if (!read) {
            Type(main, {"Tab"});
        }
    }
    ASSERT_TRUE(read) << KeepScreen("no MemoryDump.txt");
    std::this_thread::sleep_for(2s); // the report and the log chart are drawn after the dump is written
    const Finished picture = RunToEnd({"import", "-window", main, screenshot}, {}, 20s);
    EXPECT_EQ(picture.status, 0) << picture.errorOutput;

    // The same tag read by the Linux command line from a fresh simulator.
    std::string linuxDevice;
    const auto linuxSim = StartSimulator(linuxDevice);
    ASSERT_FALSE(linuxDevice.empty()) << linuxSim->ErrorOutput();
    const std::string reference = folder.Path() + "/reference-dump.txt";
    const Finished cli = RunToEnd({kLinuxCli, "--reader", "tervik", "--port", linuxDevice, "results",
                                   "--dump", reference, "--report", folder.Path() + "/reference-report.txt"},
                                  {}, 60s);
    ASSERT_EQ(cli.status, 0) << cli.errorOutput;
    EXPECT_EQ(ReadFile(dump.string()), ReadFile(reference));

    Type(main, {"alt+f", "x"});
    EXPECT_TRUE(window.Wait(30s).has_value()) << KeepScreen("the window did not close on File > Exit");
}

} // namespace
