// The installed tree and the Debian packages: what they hold, that the installed tagmeter finds its library
// without help from the environment, that the library exports exactly its C interface, and that programs
// build against the installed library (with pkg-config and with CMake) and talk to a reader through it.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace tooltest;
namespace fs = std::filesystem;

const std::string kSourceDir = SOURCE_DIR;
const std::string kBuildDir = BUILD_DIR;
const std::string kLibDir = INSTALL_LIBDIR; // relative to the prefix, e.g. lib/x86_64-linux-gnu
const std::string kSoname = TARNET_SONAME;  // libTarnet.so.1
const std::string kExamples = "share/doc/libtarnet-dev/examples";

// The names a regular expression's first group finds in a file, one per line that matches.
std::set<std::string> NamesIn(const std::string& text, const std::regex& line) {
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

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
    static std::string LibDir() { return Prefix() + "/" + kLibDir; }

    static inline std::unique_ptr<TempFolder> s_prefix;
    static inline bool s_installed = false;
    static inline std::string s_installLog;
};

TEST_F(InstalledTree, TagmeterLoadsTheLibraryOfItsOwnPrefix) {
    const Finished dynamic = RunToEnd({"readelf", "-d", Prefix() + "/bin/tagmeter"}, {}, 10s);
    EXPECT_NE(dynamic.output.find("(RUNPATH)            Library runpath: [$ORIGIN/../" + kLibDir + "]"),
              std::string::npos)
        << dynamic.output;

    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under xvfb-run -a";
    TempFolder workFolder;
    TempFolder configFolder;
    ChildProcess tagmeter(
        {"bash", "-c", "cd \"$0\" && exec \"$1\"", workFolder.Path(), Prefix() + "/bin/tagmeter"},
        {{"LD_DEBUG", "libs"}, {"LD_LIBRARY_PATH", std::nullopt}, {"XDG_CONFIG_HOME", configFolder.Path()}});
    ASSERT_TRUE(tagmeter.Started());
    // The loader names each library it initialises; only the SONAME file is asked for, which libtarnet1
    // holds.
    const std::regex loaded(R"(calling init: (\S*/libTarnet\.so[.0-9]*)\n)");
    std::smatch found;
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::regex_search(log = tagmeter.ErrorOutput(), found, loaded) &&
           std::chrono::steady_clock::now() < deadline && !tagmeter.Wait(0ms)) {
        std::this_thread::sleep_for(50ms);
    }
    tagmeter.Signal(SIGTERM);
    tagmeter.Wait(10s);
    ASSERT_FALSE(found.empty()) << "libTarnet was not loaded:\n" << log.substr(0, 4000);
    EXPECT_EQ(fs::path(found[1].str()).filename(), kSoname);
    EXPECT_EQ(fs::weakly_canonical(found[1].str()), fs::weakly_canonical(LibDir() + "/" + kSoname));
}

// libTarnet.so.1.0.0 with its SONAME and links; its dynamic symbol table defines the functions of Tarnet.h
// and nothing else, as the version script and Tarnet.def (the DLL's exports) both list them.
TEST_F(InstalledTree, LibraryIsVersionedAndExportsExactlyTheFunctionsOfTheHeader) {
    EXPECT_EQ(fs::read_symlink(LibDir() + "/libTarnet.so"), kSoname);
    ASSERT_TRUE(fs::is_symlink(LibDir() + "/" + kSoname));
    const std::string real = fs::read_symlink(LibDir() + "/" + kSoname);
    EXPECT_TRUE(std::regex_match(real, std::regex(R"(libTarnet\.so\.1\.\d+\.\d+)"))) << real;
    EXPECT_EQ(kSoname, "libTarnet.so.1");

    const Finished headers = RunToEnd({"objdump", "-p", LibDir() + "/" + real}, {}, 10s);
    EXPECT_TRUE(std::regex_search(headers.output, std::regex(R"(\n\s*SONAME\s+libTarnet\.so\.1\n)")))
        << headers.output;

    const std::set<std::string> declared = NamesIn(ReadFile(Prefix() + "/include/tarnet/Tarnet.h"),
                                                   std::regex(R"((?:^|\n)TARNET_API [^(\n]* (QRD_\w+)\()"));
    EXPECT_EQ(declared.size(), 48u);
    EXPECT_EQ(
        NamesIn(ReadFile(kSourceDir + "/busdriver/Tarnet.def"), std::regex(R"(\n    (QRD_\w+)(?=\r?\n))")),
        declared);
    EXPECT_EQ(NamesIn(ReadFile(kSourceDir + "/busdriver/Tarnet.map"), std::regex(R"(\n    (QRD_\w+);)")),
              declared);

    const Finished symbols = RunToEnd({"nm", "-D", "--defined-only", LibDir() + "/" + real}, {}, 10s);
    ASSERT_EQ(symbols.status, 0) << symbols.errorOutput;
    EXPECT_EQ(NamesIn(symbols.output, std::regex(R"(\S+ [A-Za-z] (\S+)\n)")), declared) << symbols.output;
}

// The installed examples built against the installed library, once through pkg-config and once through the
// CMake package, read the version of a simulated reader.
TEST_F(InstalledTree, ExamplesBuiltWithPkgConfigAndCMakeReadTheVersionOfASimulatedReader) {
    const EnvChanges pkgConfig = {{"PKG_CONFIG_PATH", LibDir() + "/pkgconfig"}};
    const Finished flags = RunToEnd({"pkg-config", "--cflags", "--libs", "tarnet"}, pkgConfig, 10s);
    ASSERT_EQ(flags.status, 0) << flags.errorOutput;
    EXPECT_EQ(flags.output, "-I" + Prefix() + "/include/tarnet -L" + LibDir() + " -lTarnet \n");

    TempFolder work;
    struct Build {
        const char* how;
        std::vector<std::string> command;
        std::string program;
    };
    const std::string examples = Prefix() + "/" + kExamples;
    const Build builds[] = {
        {"pkg-config",
         {"bash", "-c",
          "cc -Wall -Wextra -Werror " EXAMPLE_CFLAGS
          " \"$0/tarnet-version.c\" $(pkg-config --cflags --libs tarnet) "
          "-Wl,-rpath,\"$1\" -o \"$2/tarnet-version\"",
          examples, LibDir(), work.Path()},
         work.Path() + "/tarnet-version"},
        {"CMake",
         {"bash", "-c",
          "cmake -S \"$0\" -B \"$1/cmake\" -G Ninja -DCMAKE_PREFIX_PATH=\"$2\" -DCMAKE_C_FLAGS=\"$3\" && "
          "cmake --build \"$1/cmake\" --target tarnet-version",
          examples, work.Path(), Prefix(), EXAMPLE_CFLAGS},
         work.Path() + "/cmake/tarnet-version"},
    };

    ChildProcess tagsim({Prefix() + "/bin/tagsim", "--reader", "tervik"});
    const auto device = tagsim.FirstLine(5s);
    ASSERT_TRUE(device.has_value()) << tagsim.ErrorOutput();
    for (const Build& build : builds) {
        SCOPED_TRACE(build.how);
        const Finished compile = RunToEnd(build.command, pkgConfig, 120s);
        ASSERT_EQ(compile.status, 0) << compile.output << compile.errorOutput;

        const Finished asked = RunToEnd({build.program, "1"}, {{"TAGMETER_COM_PORTS", *device}}, 20s);
        EXPECT_EQ(asked.status, 0) << asked.errorOutput;
        EXPECT_EQ(asked.output, "reader 63 on COM1: firmware 1.13, device type 3\n");
        const Finished absent = RunToEnd({build.program, "1", "17"}, {{"TAGMETER_COM_PORTS", *device}}, 20s);
        EXPECT_EQ(absent.status, 1);
        EXPECT_NE(absent.errorOutput.find("no version from reader 17 on COM1: error"), std::string::npos)
            << absent.errorOutput;
    }
}

// The installed command-line tool needs no display and no wx, and reaches a Tervik reader through the
// installed library.
TEST_F(InstalledTree, CommandLineToolMeasuresWithoutWx) {
    const Finished dynamic = RunToEnd({"readelf", "-d", Prefix() + "/bin/tagmeter-cli"}, {}, 10s);
    EXPECT_NE(dynamic.output.find("[$ORIGIN/../" + kLibDir + "]"), std::string::npos) << dynamic.output;
    EXPECT_EQ(dynamic.output.find("libwx"), std::string::npos) << dynamic.output;

    ChildProcess tagsim({Prefix() + "/bin/tagsim", "--reader", "tervik"});
    const auto device = tagsim.FirstLine(5s);
    ASSERT_TRUE(device.has_value()) << tagsim.ErrorOutput();
    const Finished inventory = RunToEnd(
        {Prefix() + "/bin/tagmeter-cli", "--reader", "tervik", "--port", *device, "--json", "inventory"},
        {{"DISPLAY", std::nullopt}, {"LD_LIBRARY_PATH", std::nullopt}}, 30s);
    EXPECT_EQ(inventory.status, 0) << inventory.errorOutput;
    EXPECT_EQ(inventory.output.rfind("{\"epc\": \"300833B2DDD9014000000A51\", ", 0), 0u) << inventory.output;
}

// The packages as Debian splits a C library and its programs, made by CPack from this build.
TEST(DebianPackages, SplitTheLibraryItsDevelopmentFilesAndTheProgramsWithTheirDependencies) {
    TempFolder out;
    const Finished cpack = RunToEnd(
        {"cpack", "-G", "DEB", "--config", kBuildDir + "/CPackConfig.cmake", "-B", out.Path()}, {}, 300s);
    ASSERT_EQ(cpack.status, 0) << cpack.output << cpack.errorOutput;
    std::map<std::string, std::string> debs; // package name -> file
    for (const auto& entry : fs::directory_iterator(out.Path())) {
        if (entry.path().extension() == ".deb") {
            debs[RunToEnd({"dpkg-deb", "-f", entry.path(), "Package"}, {}, 20s).output] = entry.path();
        }
    }
    const auto field = [&](const std::string& package, const char* name) {
        std::string value = RunToEnd({"dpkg-deb", "-f", debs[package + "\n"], name}, {}, 20s).output;
        return value.empty() ? value : value.substr(0, value.size() - 1);
    };
    const std::string lib = "./usr/" + kLibDir + "/";
    const struct {
        std::string package;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    } packages[] = {
        {"libtarnet1",
         {lib + "libTarnet.so.1.0.0", lib + kSoname, "./usr/share/doc/libtarnet1/copyright",
          "./usr/share/doc/libtarnet1/changelog.Debian.gz"},
         {lib + "libTarnet.so", "./usr/include/"}},
        {"libtarnet-dev",
         {lib + "libTarnet.so", "./usr/include/tarnet/Tarnet.h", "./usr/include/tarnet/TarnetRecords.h",
          lib + "pkgconfig/tarnet.pc", lib + "cmake/Tarnet/TarnetConfig.cmake",
          lib + "cmake/Tarnet/TarnetConfigVersion.cmake", lib + "cmake/Tarnet/TarnetTargets.cmake",
          "./usr/" + kExamples + "/tarnet-version.c", "./usr/share/doc/libtarnet-dev/copyright"},
         {lib + "libTarnet.so.1.0.0", "./usr/bin/"}},
        {"tagmeter",
         {"./usr/bin/tagmeter", "./usr/share/applications/tagmeter.desktop",
          "./usr/share/icons/hicolor/scalable/apps/tagmeter.svg", "./usr/share/doc/tagmeter/copyright"},
         {"./usr/bin/tagmeter-cli", "./usr/bin/tagsim", lib}},
        {"tagmeter-cli",
         {"./usr/bin/tagmeter-cli", "./usr/share/doc/tagmeter-cli/copyright"},
         {"./usr/bin/tagmeter", lib}},
        {"tagsim", {"./usr/bin/tagsim", "./usr/share/doc/tagsim/copyright"}, {lib}},
    };
    TempFolder root;
    for (const auto& expected : packages) {
        SCOPED_TRACE(expected.package);
        ASSERT_TRUE(debs.count(expected.package + "\n")) << cpack.output;
        const Finished contents = RunToEnd({"dpkg-deb", "-c", debs[expected.package + "\n"]}, {}, 20s);
        // A whole path: a file, a folder or a symbolic link.
        const auto lists = [&](const std::string& path) {
            return contents.output.find(" " + path + "\n") != std::string::npos ||
                   contents.output.find(" " + path + " -> ") != std::string::npos;
        };
        for (const std::string& path : expected.holds) {
            EXPECT_TRUE(lists(path)) << path << "\n" << contents.output;
        }
        for (const std::string& path : expected.lacks) {
            EXPECT_FALSE(lists(path)) << path << "\n" << contents.output;
        }
        ASSERT_EQ(RunToEnd({"dpkg-deb", "-x", debs[expected.package + "\n"], root.Path()}, {}, 20s).status,
                  0);
    }

    // The programs load the library by name, which dpkg-shlibdeps cannot see: they depend on it explicitly.
    const std::string version = field("libtarnet1", "Version");
    const std::string exactLibrary = "libtarnet1 (= " + version + ")";
    EXPECT_NE(field("tagmeter", "Depends").find(exactLibrary), std::string::npos)
        << field("tagmeter", "Depends");
    EXPECT_NE(field("tagmeter", "Depends").find("libwxgtk3.2"), std::string::npos);
    const std::string cliDepends = field("tagmeter-cli", "Depends");
    EXPECT_NE(cliDepends.find(exactLibrary), std::string::npos) << cliDepends;
    EXPECT_EQ(cliDepends.find("wx"), std::string::npos) << cliDepends;
    EXPECT_EQ(cliDepends.find("gtk"), std::string::npos) << cliDepends;
    EXPECT_NE(field("libtarnet1", "Depends").find("libc6"), std::string::npos);
    EXPECT_NE(field("libtarnet-dev", "Depends").find(exactLibrary), std::string::npos);

    // Programs linking the library get a Depends from its shlibs; ldconfig runs through the trigger.
    TempFolder control;
    ASSERT_EQ(RunToEnd({"dpkg-deb", "-e", debs["libtarnet1\n"], control.Path()}, {}, 20s).status, 0);
    EXPECT_EQ(ReadFile(control.Path() + "/shlibs"), "libTarnet 1 libtarnet1 (>= " + version + ")\n");
    EXPECT_EQ(ReadFile(control.Path() + "/triggers"), "activate-noawait ldconfig\n");

    // tarnet.pc names the packages' own prefix, with absolute paths.
    const Finished flags = RunToEnd({"pkg-config", "--cflags", "--libs", "tarnet"},
                                    {{"PKG_CONFIG_LIBDIR", root.Path() + "/usr/" + kLibDir + "/pkgconfig"},
                                     {"PKG_CONFIG_PATH", std::nullopt}},
                                    10s);
    EXPECT_EQ(flags.output, "-I/usr/include/tarnet -lTarnet \n") << flags.errorOutput;
    EXPECT_NE(ReadFile(root.Path() + "/usr/" + kLibDir + "/pkgconfig/tarnet.pc").find("prefix=/usr\n"),
              std::string::npos);

    const Finished desktop = RunToEnd(
        {"desktop-file-validate", root.Path() + "/usr/share/applications/tagmeter.desktop"}, {}, 20s);
    EXPECT_EQ(desktop.status, 0) << desktop.output << desktop.errorOutput;
}

} // namespace
