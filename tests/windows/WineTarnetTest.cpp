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
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using winetest::ProgramRun;
using winetest::Setting;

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
        ASSERT_TRUE(fs::exists(probe)) << probe;
        ASSERT_TRUE(sim.Start());

        ::unsetenv("DISPLAY");
        winePrefix = winetest::WinePrefix(wine, prefix);
        const std::string made = winePrefix.Make();
        ASSERT_EQ(made, "");
        const std::string mapped = winePrefix.MapPort(1, sim.DevicePath());
        ASSERT_EQ(mapped, "");
    }

    void TearDown() override {
        winePrefix.StopServer();
        sim.Stop();
    }

    ProgramRun Probe(const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& onLine = {},
                     const std::string& program = "", const std::string& folder = "") const {
        std::vector<std::string> command{program.empty() ? probe : program};
        command.insert(command.end(), args.begin(), args.end());
        const std::string where = folder.empty() ? fs::path(probe).parent_path().string() : folder;
        return winePrefix.Run(command, where, onLine);
    }

    std::string wine, probe, prefix;
    winetest::WinePrefix winePrefix{"", ""};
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
