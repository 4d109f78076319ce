// scripts/run as a new user starts it: without a display it says so; with one, tagmeter's main window comes
// up with COM1 pointing at the simulated reader, and closing tagmeter stops the simulator too.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include <X11/Xlib.h>

namespace {

using namespace tooltest;

const std::string kRunScript = std::string(SOURCE_DIR) + "/scripts/run";
const std::string kBuildDir = BUILD_DIR;
const std::string kMainWindowTitle = "QZL3902 Batteryless Temperature Measurement";

struct RefusedRun {
    std::vector<std::string> args;
    EnvChanges env;
    int status;
    std::string message;
};

TEST(RunScript, RefusesToStartWhatCannotRun) {
    TempFolder emptyBuild;
    const std::vector<RefusedRun> cases = {
        {{"--no-build"},
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         1,
         "run: no display"},
        {{"--reader", "caen", "--no-build"}, {}, 2, "unknown reader 'caen'"},
        {{"--no-build"}, {{"DISPLAY", ":0"}, {"BUILD_DIR", emptyBuild.Path()}}, 1, "tagsim is missing"},
        {{"--no-build", "--tcp", "0"}, {{"DISPLAY", ":0"}}, 2, "COM ports only"},
        {{"--no-build", "--temperature", "200"}, {{"DISPLAY", ":0"}}, 2, "leaves what calibration"},
    };
    for (const RefusedRun& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), kRunScript);
        EnvChanges env = {{"BUILD_DIR", kBuildDir}};
        for (const auto& [name, value] : c.env) {
            env[name] = value;
        }
        const Finished run = RunToEnd(argv, env, 20s);
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
    }
}

// The window of process `pid` with `title`, as xdotool names it; "" while there is none.
std::string WindowOf(pid_t pid, const std::string& title) {
    const Finished search =
        RunToEnd({"xdotool", "search", "--all", "--pid", std::to_string(pid), "--name", title}, {}, 5s);
    return search.status == 0 ? search.output.substr(0, search.output.find('\n')) : "";
}

// What a window manager sends when the user clicks a window's close box.
bool RequestClose(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
    for (const auto& [pid, command] : ChildrenOf(parent)) {
        if (command == name) {
            return pid;
        }
    }
    return -1;
}

TEST(RunScript, StartsTagmeterOnTheSimulatedReaderAndStopsTheSimulatorWithIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under xvfb-run -a";
    TempFolder workFolder;
    TempFolder configFolder; // closing tagmeter keeps its settings there, not in the user's own
    ChildProcess run({"bash", "-c", "cd \"$0\" && exec \"$1\" --no-build", workFolder.Path(), kRunScript},
                     {{"BUILD_DIR", kBuildDir}, {"XDG_CONFIG_HOME", configFolder.Path()}});
    ASSERT_TRUE(run.Started());

    // Other tests may show main windows on the same display: look for the one of this tagmeter only.
    pid_t tagmeter = -1;
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (window.empty() && std::chrono::steady_clock::now() < deadline && !run.Wait(0ms)) {
        tagmeter = ChildNamed(run.Pid(), "tagmeter");
        window = tagmeter > 0 ? WindowOf(tagmeter, kMainWindowTitle) : "";
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << run.Output() << run.ErrorOutput();

    std::smatch found;
    const std::string said = run.Output();
    ASSERT_TRUE(std::regex_search(said, found, std::regex("simulated Tervik reader on (/dev/pts/[0-9]+),")))
        << said;
    const pid_t tagsim = ChildNamed(run.Pid(), "tagsim");
    ASSERT_GT(tagsim, 0);
    const std::string environment = ReadFile("/proc/" + std::to_string(tagmeter) + "/environ");
    EXPECT_NE(environment.find(std::string("TAGMETER_COM_PORTS=") + found[1].str() + '\0'),
              std::string::npos);

    ASSERT_TRUE(RequestClose(window));
    const auto status = run.Wait(15s);
    ASSERT_TRUE(status.has_value()) << "scripts/run did not end after tagmeter was closed";
    EXPECT_EQ(*status, 0) << run.ErrorOutput();
    EXPECT_FALSE(ProcessExists(tagsim));
    EXPECT_NE(run.ErrorOutput().find("tagsim: stopped"), std::string::npos) << run.ErrorOutput();
}

} // namespace
