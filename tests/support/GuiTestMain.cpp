// main() of the GUI tests: wx without a window manager, asserts as test failures, a config folder of the
// process's own, and on request an X server of the program's own.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "GuiTest.h"

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void AssertAsTestFailure(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assert in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

// An Xvfb server for this process alone. Xvfb picks a free display number itself (-displayfd), so parallel
// test programs never race for one; it dies with this process even when a test crashes.
class OwnXServer {
public:
    ~OwnXServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the server and points DISPLAY at it; false with a message on stderr when it cannot.
    bool Start() {
        int ready[2];
        if (pipe(ready) != 0) {
            std::perror("pipe");
            return false;
        }
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) {
            std::perror("fork");
            return false;
        }
        if (m_pid == 0) {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            std::perror("Xvfb");
            _exit(127);
        }
        close(ready[1]);
        std::string display;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        // Xvfb writes the display number and a line end once it accepts connections.
        while (poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') {
            display += c;
        }
        close(ready[0]);
        if (display.empty() || c != '\n') {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return true;
    }

private:
    pid_t m_pid = -1;
};

// A fresh, empty config folder for this process: the windows remember settings there, so every test starts as
// a first start and none reads or writes the user's own settings or another test's. It is removed at exit,
// after GTK's own exit handlers (registered later, run earlier) have written what they keep there.
std::string& ConfigFolder() {
    static std::string path;
    return path;
}

void RemoveConfigFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ConfigFolder(), ignored);
}

bool MakeConfigFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tagmeter-config-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    ConfigFolder() = pattern;
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    std::atexit(RemoveConfigFolder);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!MakeConfigFolder()) {
        return 1;
    }
    OwnXServer ownServer;
    if (guitest::WantsOwnDisplay() && !ownServer.Start()) {
        return 1;
    }
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start wx: these tests need a display (run them under xvfb-run -a)\n");
        return 1;
    }
    wxSetAssertHandler(AssertAsTestFailure);
    // Keep wx log messages on stderr instead of in message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
