// The installed tree and the Debian package: what they hold, that the installed tagmeter finds its library
// without help from the environment, and that a program builds against the installed library and talks to a
// reader through it.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

using namespace tooltest;

const std::string kSourceDir = SOURCE_DIR;
const std::string kBuildDir = BUILD_DIR;

// One installation into a temporary prefix, shared by the tests of the suite.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = std::make_unique<TempFolder>();
        const Finished install = RunToEnd({"cmake", "--install", kBuildDir, "--prefix", s_prefix->Path()});
        s_installed = install.status == 0;
        s_installLog = install.output + install.errorOutput;
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog; }
    static std::string Prefix() { return s_prefix->Path(); }

    static inline std::unique_ptr<TempFolder> s_prefix;
    static inline bool s_installed = false;
    static inline std::string s_installLog;
};

TEST_F(InstalledTree, TagmeterLoadsTheLibraryOfItsOwnPrefix) {
    const Finished dynamic = RunToEnd({"readelf", "-d", Prefix() + "/bin/tagmeter"}, {}, 10s);
    EXPECT_NE(dynamic.output.find("(RUNPATH)            Library runpath: [$ORIGIN/../lib]"),
              std::string::npos)
        << dynamic.output;

    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under xvfb-run -a";
    TempFolder workFolder;
    TempFolder configFolder;
    ChildProcess tagmeter(
        {"bash", "-c", "cd \"$0\" && exec \"$1\"", workFolder.Path(), Prefix() + "/bin/tagmeter"},
        {{"LD_DEBUG", "libs"}, {"LD_LIBRARY_PATH", std::nullopt}, {"XDG_CONFIG_HOME", configFolder.Path()}});
    ASSERT_TRUE(tagmeter.Started());
    // The loader names each library it initialises; the program builds the path from its own location.
    const std::regex loaded(R"(calling init: (\S*/libTarnet\.so)\n)");
    std::smatch found;
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::regex_search(log = tagmeter.ErrorOutput(), found, loaded) &&
           std::chrono::steady_clock::now() < deadline && !tagmeter.Wait(0ms)) {
        std::this_thread::sleep_for(50ms);
    }
    tagmeter.Signal(SIGTERM);
    tagmeter.Wait(10s);
    ASSERT_FALSE(found.empty()) << "libTarnet.so was not loaded:\n" << log.substr(0, 4000);
    EXPECT_EQ(std::filesystem::weakly_canonical(found[1].str()),
              std::filesystem::weakly_canonical(Prefix() + "/lib/libTarnet.so"));
}

TEST_F(InstalledTree, ProgramBuiltWithPkgConfigReadsTheVersionOfASimulatedReader) {
    const EnvChanges pkgConfig = {{"PKG_CONFIG_PATH", Prefix() + "/lib/pkgconfig"}};
    const Finished flags = RunToEnd({"pkg-config", "--cflags", "--libs", "tarnet"}, pkgConfig, 10s);
    ASSERT_EQ(flags.status, 0) << flags.errorOutput;
    EXPECT_NE(flags.output.find("-lTarnet"), std::string::npos);

    TempFolder work;
    const std::string program = work.Path() + "/tarnet-version";
    const Finished compile =
        RunToEnd({"bash", "-c",
                  "cc -Wall -Wextra -Werror " EXAMPLE_CFLAGS " \"$0\" $(pkg-config --cflags --libs tarnet) "
                  "-Wl,-rpath,\"$1\" -o \"$2\"",
                  Prefix() + "/share/doc/tagmeter/examples/tarnet-version.c", Prefix() + "/lib", program},
                 pkgConfig, 60s);
    ASSERT_EQ(compile.status, 0) << compile.errorOutput;

    ChildProcess tagsim({Prefix() + "/bin/tagsim", "--reader", "tervik"});
    const auto device = tagsim.FirstLine(5s);
    ASSERT_TRUE(device.has_value()) << tagsim.ErrorOutput();
    const Finished asked = RunToEnd({program, "1"}, {{"TAGMETER_COM_PORTS", *device}}, 20s);
    EXPECT_EQ(asked.status, 0) << asked.errorOutput;
    EXPECT_EQ(asked.output, "reader 63 on COM1: firmware 1.13, device type 3\n");
    const Finished absent = RunToEnd({program, "1", "17"}, {{"TAGMETER_COM_PORTS", *device}}, 20s);
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.errorOutput.find("no version from reader 17 on COM1: error"), std::string::npos)
        << absent.errorOutput;
}

// The installed command-line tool needs no display and no wx, and reaches a Tervik reader through the
// installed library.
TEST_F(InstalledTree, CommandLineToolMeasuresWithoutWx) {
    const Finished dynamic = RunToEnd({"readelf", "-d", Prefix() + "/bin/tagmeter-cli"}, {}, 10s);
    EXPECT_NE(dynamic.output.find("[$ORIGIN/../lib]"), std::string::npos) << dynamic.output;
    EXPECT_EQ(dynamic.output.find("libwx"), std::string::npos) << dynamic.output;

    ChildProcess tagsim({Prefix() + "/bin/tagsim", "--reader", "tervik"});
    const auto device = tagsim.FirstLine(5s);
    ASSERT_TRUE(device.has_value()) << tagsim.ErrorOutput();
    const Finished inventory = RunToEnd(
        {Prefix() + "/bin/tagmeter-cli", "--reader", "tervik", "--port", *device, "--json", "inventory"},
        {{"DISPLAY", std::nullopt}, {"LD_LIBRARY_PATH", std::nullopt}}, 30s);
    EXPECT_EQ(inventory.status, 0) << inventory.errorOutput;
    EXPECT_EQ(inventory.output.rfind("{\"epc\": \"30 00 ", 0), 0u) << inventory.output;
}

TEST(DebianPackage, HoldsTheProgramsTheLibraryItsHeadersAndTheDesktopFiles) {
    TempFolder out;
    const Finished cpack = RunToEnd(
        {"cpack", "-G", "DEB", "--config", kBuildDir + "/CPackConfig.cmake", "-B", out.Path()}, {}, 240s);
    ASSERT_EQ(cpack.status, 0) << cpack.output << cpack.errorOutput;
    std::smatch name;
    ASSERT_TRUE(std::regex_search(cpack.output, name, std::regex(R"(package: (\S+\.deb) generated)")))
        << cpack.output;
    const std::string deb = name[1];

    const Finished contents = RunToEnd({"dpkg-deb", "-c", deb}, {}, 20s);
    ASSERT_EQ(contents.status, 0) << contents.errorOutput;
    for (const char* path :
         {"./usr/bin/tagmeter", "./usr/bin/tagmeter-cli", "./usr/bin/tagsim", "./usr/lib/libTarnet.so",
          "./usr/include/tarnet/Tarnet.h", "./usr/include/tarnet/TarnetRecords.h",
          "./usr/lib/pkgconfig/tarnet.pc", "./usr/share/applications/tagmeter.desktop",
          "./usr/share/icons/hicolor/scalable/apps/tagmeter.svg"}) {
        EXPECT_TRUE(std::regex_search(contents.output, std::regex(std::string(" ") + path + "\n"))) << path;
    }
    const Finished depends = RunToEnd({"dpkg-deb", "-f", deb, "Depends"}, {}, 20s);
    EXPECT_NE(depends.output.find("libwxgtk3.2"), std::string::npos) << depends.output;

    const Finished unpacked = RunToEnd({"dpkg-deb", "-x", deb, out.Path() + "/root"}, {}, 20s);
    ASSERT_EQ(unpacked.status, 0) << unpacked.errorOutput;
    const Finished desktop = RunToEnd(
        {"desktop-file-validate", out.Path() + "/root/usr/share/applications/tagmeter.desktop"}, {}, 20s);
    EXPECT_EQ(desktop.status, 0) << desktop.output << desktop.errorOutput;
    const Finished runpath = RunToEnd({"readelf", "-d", out.Path() + "/root/usr/bin/tagmeter"}, {}, 10s);
    EXPECT_NE(runpath.output.find("[$ORIGIN/../lib]"), std::string::npos) << runpath.output;
}

} // namespace
