// Without the FEIG and CAEN libraries the other makers stay usable: the version check passes with a line per
// missing library, and scans for these makers find nothing and open nothing.
#include "CReader.h"
#include "FeigLibrary.h"
#include "LibraryReaderFixture.h"

namespace {

TEST(VendorLibrariesMissing, VersionCheckLogsEachLibraryAndPasses) {
    CollectingConsole console;
    CReader reader(&console);
    char report[CReader::kTextSize];
    EXPECT_TRUE(reader.CheckLibraryVersions(report));
    EXPECT_STREQ(report, "Required Library Versions\n");
    EXPECT_EQ(console.All(), "Check Library Versions\n  FEISC.DLL not installed\n  FECOM.DLL not installed\n"
                             "  FEUSB.DLL not installed\n");
}

TEST(VendorLibrariesMissing, ScansFindNoReader) {
    CollectingConsole console;
    CReader reader(&console);
    reader.SelectScan(CReader::BackendFeig);
    EXPECT_FALSE(reader.ScanCom(1));
    EXPECT_FALSE(reader.ScanUsb(1));
    reader.SelectScan(CReader::BackendCaen);
    EXPECT_FALSE(reader.ScanCom(1));
    EXPECT_NE(console.All().find("CAEN library not installed\n"), std::string::npos) << console.All();
    EXPECT_EQ(reader.GetBackend(), 0);
    EXPECT_EQ(FeigHandlesOf(reader).comPort, 0);
    EXPECT_EQ(FeigHandlesOf(reader).usbDevice, 0);
    EXPECT_EQ(FeigHandlesOf(reader).reader, 0);
    EXPECT_EQ(console.All().find("Connected Reader"), std::string::npos);
}

} // namespace
