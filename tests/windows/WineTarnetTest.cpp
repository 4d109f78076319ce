// Runs the Windows build of the Tarnet library under Wine: the Windows test program (TarnetWineProbe.cpp)
// drives Tarnet.dll against a simulated bus reader whose pseudo-terminal Wine knows as COM1, and over the
// reader's loopback TCP port. What the DLL returns is compared with what the Linux library returns for the
// same requests to the same reader.
//
// Settings come from the environment (set by the Windows build's test registration):
//   TARNET_WINE          the wine64 loader
//   TARNET_WINE_PROBE    the test program, with Tarnet.dll and the radio stand-in moxlib.dll beside it
//   TARNET_WINE_PREFIX   a folder for the Wine prefix of this run (made afresh)
#include "BusReaderSim.h"
#include "ProbeText.h"
#include "SimTag.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct ProgramRun {
    int status = -1; // exit status, or -1 when the program did not end by itself
    std::vector<std::string> lines;

    // The value of the first "key value" line with this key; "<none>" when there is none.
    std::string Value(const std::string& key) const {
        for (const auto& line : lines) {
            if (line.rfind(key + " ", 0) == 0) {
                return line.substr(key.size() + 1);
            }
        }
        return "<none>";
    }
    std::vector<std::string> Values(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& line : lines) {
            if (line.rfind(key + " ", 0) == 0) {
                values.push_back(line.substr(key.size() + 1));
            }
        }
        return values;
    }
    std::string Text() const {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

// Runs `command` in `folder` with Wine's settings, calling `onLine` for each line it prints; ends it after
// `limit`.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& folder,
                      const std::function<void(const std::string&)>& onLine = {},
                      std::chrono::seconds limit = 60s) {
    ProgramRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Wine's tools ask on standard input when in doubt; nobody answers here.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<char*> argv;
        for (const auto& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return run;
    }
    // Wine's own background processes may keep the pipe open after the program ended: the program's end,
    // not the pipe's, ends the run.
    const auto deadline = Clock::now() + limit;
    std::string pending;
    int status = 0;
    bool ended = false;
    bool drained = false;
    while (!drained && Clock::now() < deadline) {
        ended = ended || ::waitpid(child, &status, WNOHANG) == child;
        pollfd p{out[0], POLLIN, 0};
        char chunk[512];
        const ssize_t n = ::poll(&p, 1, ended ? 0 : 100) > 0 ? ::read(out[0], chunk, sizeof chunk) : 0;
        if (n <= 0) {
            drained = ended;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            run.lines.push_back(line);
            if (onLine) {
                onLine(line);
            }
        }
    }
    ::close(out[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.lines.push_back("(ended after " + std::to_string(limit.count()) + " s)");
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

// One simulated reader (address 1, paced at its line rate, also on loopback TCP) and one Wine prefix, whose
// COM1 is the reader's pseudo-terminal, for the whole run: making a prefix takes Wine several seconds.
class WineWorld : public ::testing::Environment {
public:
    static WineWorld* instance;

    void SetUp() override {
        wine = Setting("TARNET_WINE");
        probe = Setting("TARNET_WINE_PROBE");
        prefix = Setting("TARNET_WINE_PREFIX");
        ASSERT_FALSE(wine.empty() || probe.empty() || prefix.empty())
            << "TARNET_WINE, TARNET_WINE_PROBE and TARNET_WINE_PREFIX must be set";
        ASSERT_TRUE(fs::exists(wine)) << wine;
        ASSERT_TRUE(fs::exists(probe)) << probe;
        ASSERT_TRUE(sim.Start());

        ::setenv("WINEPREFIX", prefix.c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no Mono or Gecko installer
        ::unsetenv("DISPLAY");
        std::error_code ignored;
        fs::remove_all(prefix, ignored);
        const ProgramRun boot = RunProgram({wine, "wineboot", "-i"}, "");
        ASSERT_EQ(boot.status, 0) << boot.Text();
        const ProgramRun mapped = RunProgram({wine, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1",
                                              "/t", "REG_SZ", "/d", sim.DevicePath(), "/f"},
                                             "");
        ASSERT_EQ(mapped.status, 0) << mapped.Text();
        // The port mapping is read when the Wine server starts. One server then stays for the whole run: a
        // server that shuts down once a program has ended can reset a program that starts meanwhile.
        StopWineServer();
        const ProgramRun server = RunProgram({WineServer(), "-p"}, "");
        ASSERT_EQ(server.status, 0) << server.Text();
    }

    void TearDown() override {
        StopWineServer();
        sim.Stop();
    }

    std::string WineServer() const { return (fs::path(wine).parent_path() / "wineserver").string(); }

    void StopWineServer() const {
        RunProgram({WineServer(), "-k"}, "");
        RunProgram({WineServer(), "-w"}, "");
    }

    ProgramRun Probe(const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& onLine = {},
                     const std::string& program = "", const std::string& folder = "") const {
        std::vector<std::string> command{wine, program.empty() ? probe : program};
        command.insert(command.end(), args.begin(), args.end());
        const std::string where = folder.empty() ? fs::path(probe).parent_path().string() : folder;
        ProgramRun run = RunProgram(command, where, onLine);
        if (LostWineBeforeStarting(run)) {
            // Wine's client lost its server while the program was being set up, before any of the program's
            // own code ran: not a fault of the library. Once more, and say so.
            std::fprintf(stderr, "Wine lost its server before the program started:\n%s(run again)\n",
                         run.Text().c_str());
            run = RunProgram(command, where, onLine);
        }
        return run;
    }

    static bool LostWineBeforeStarting(const ProgramRun& run) {
        if (run.status <= 0 || run.lines.empty()) {
            return false;
        }
        for (const auto& line : run.lines) {
            if (line.rfind("wine client error:", 0) != 0) {
                return false;
            }
        }
        return true;
    }

    std::string wine, probe, prefix;
    sim::SimTag tag;
    sim::BusReaderSim sim{tag, [] {
                              sim::BusReaderOptions options;
                              options.address = 0x01;
                              options.baud = sim::BusReaderOptions::kLineBaud;
                              options.serveTcp = true;
                              return options;
                          }()};
};

WineWorld* WineWorld::instance = nullptr;

class TarnetUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        world.sim.ClearFaults();
        world.sim.ClearRequests();
    }

    // What the Linux library answers to the same version request, over the reader's TCP port.
    std::string LinuxVersion() {
        EXPECT_EQ(QRD_OpenNetwork("127.0.0.1", world.sim.TcpPort()), 1);
        VersionRecord v{};
        EXPECT_EQ(QRD_getVersion(1, 0, &v), 0);
        QRD_CloseNetwork();
        return VersionText(v);
    }

    std::string TagId() const {
        std::string id;
        for (uint16_t word : world.tag.PcAndEpc()) {
            const uint8_t bytes[] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            id += HexText(bytes, 2);
        }
        return id;
    }

    WineWorld& world = *WineWorld::instance;
};

} // namespace

TEST_F(TarnetUnderWine, OpenAndCloseRestoreThePortsSettings) {
    const ProgramRun run = world.Probe({"serial-settings"});
    EXPECT_EQ(run.status, 0) << run.Text();
    EXPECT_EQ(run.Value("restored"), "4800 2"); // the rate and two stop bits set before the library's open
    const auto requests = world.sim.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.lineBaud, 115200);
    }
}

TEST_F(TarnetUnderWine, VersionInventoryBlocksAndATimeOutOnCom1) {
    const ProgramRun run = world.Probe({"exchange"});
    EXPECT_EQ(run.status, 0) << run.Text();
    EXPECT_EQ(run.Value("version"), LinuxVersion());
    EXPECT_EQ(run.Value("inventory"), TagId());
    EXPECT_EQ(run.Value("block"), "5AC3");
    std::vector<uint16_t> word;
    ASSERT_TRUE(world.tag.ReadWords(3, 5, 1, word));
    EXPECT_EQ(word.at(0), 0x5AC3); // the write reached the tag
    EXPECT_EQ(run.Value("timeout").substr(0, 5), "-1004") << run.Text();
}

TEST_F(TarnetUnderWine, ListenerReceivesWhatTheReaderSendsOnItsOwn) {
    const sim::BusBytes transponder = world.sim.TransponderMessage();
    const ProgramRun run = world.Probe({"listener"}, [&](const std::string& line) {
        if (line.rfind("listening", 0) == 0) {
            world.sim.SendUnsolicited(0x11, transponder);
            world.sim.SendUnsolicited(0x11, {0x0D, 0x00, 0x07});
            world.sim.SendUnsolicited(0x11, {0x0D, 0x00, 0x08});
        }
    });
    EXPECT_EQ(run.status, 0) << run.Text();
    const std::vector<std::string> expected{"1 " + TagId(), "3 07", "3 08"};
    EXPECT_EQ(run.Values("message"), expected) << run.Text();
}

TEST_F(TarnetUnderWine, ExchangeOverTcp) {
    const ProgramRun run = world.Probe({"tcp", std::to_string(world.sim.TcpPort())});
    EXPECT_EQ(run.status, 0) << run.Text();
    EXPECT_EQ(run.Value("version"), LinuxVersion());
    EXPECT_EQ(run.Value("inventory"), TagId());
}

TEST_F(TarnetUnderWine, RadioLibraryComesFromTheProgramsFolderOnly) {
    ::setenv("MOXLIB_STANDIN_RADIOS", "3", 1);
    const ProgramRun beside = world.Probe({"radio"});
    EXPECT_EQ(beside.Value("radios"), "3") << beside.Text();

    // A copy of the program in a folder without moxlib.dll, started with the stand-in in the current folder:
    // the library must not be loaded from there.
    const fs::path alone = fs::path(world.prefix).parent_path() / "wine-probe-alone";
    std::error_code ignored;
    fs::remove_all(alone, ignored);
    fs::create_directories(alone);
    const fs::path bin = fs::path(world.probe).parent_path();
    fs::copy_file(world.probe, alone / fs::path(world.probe).filename());
    fs::copy_file(bin / "Tarnet.dll", alone / "Tarnet.dll");
    const ProgramRun elsewhere =
        world.Probe({"radio"}, {}, (alone / fs::path(world.probe).filename()).string(), bin.string());
    EXPECT_EQ(elsewhere.Value("radios"), std::to_string(QRD_E_RADIOLIB)) << elsewhere.Text();
    ::unsetenv("MOXLIB_STANDIN_RADIOS");
}

TEST_F(TarnetUnderWine, UnloadWhileListeningReturns) {
    const std::string host = (fs::path(world.probe).parent_path() / "tarnet_wine_unload.exe").string();
    const ProgramRun run = world.Probe({}, {}, host);
    EXPECT_EQ(run.status, 0) << run.Text();
    EXPECT_EQ(run.Value("unloaded"), "1") << run.Text();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    WineWorld::instance = new WineWorld;
    ::testing::AddGlobalTestEnvironment(WineWorld::instance);
    return RUN_ALL_TESTS();
}
