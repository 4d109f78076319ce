#include <memory>
#include <string>
#include <vector>

#include "AsciiReaderSim.h"
#include "BusReaderSim.h"
#include "ConnectDialog.h"
#include "Console.h"
#include "ShellFixture.h"
#include "SimTag.h"

namespace {

using guitest::Text;

// The connect dialog as the connect command opens it, driven from inside its modal loop.
class ConnectTest : public MainWindowTest {
protected:
    // Opens the dialog through tool 1000, runs `body` inside it, and returns when the dialog has ended.
    void WithConnectDialog(const std::function<void(CConnectDialog&)>& body) {
        bool ran = false;
        guitest::OnNextModal([&](wxDialog& dialog) {
            ran = true;
            body(dynamic_cast<CConnectDialog&>(dialog));
        });
        guitest::ClickTool(frame->m_toolBar, ID_TOOL_CONNECT);
        EXPECT_TRUE(ran);
    }

    // Scans until the dialog shows a result, then returns the state text.
    static std::string ScanToEnd(CConnectDialog& dialog,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        guitest::Click(dialog.m_buttonScan);
        guitest::WaitUntil([&] { return Text(dialog.m_textCtrlState) != "Searching..."; }, timeout);
        return Text(dialog.m_textCtrlState);
    }

    void ExpectNotConnected() {
        EXPECT_FALSE(frame->m_reader->IsConnected());
        EXPECT_FALSE(frame->m_connected);
        EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "No Reader Connected");
        EXPECT_FALSE(frame->m_menuItemConnect->IsChecked());
        EXPECT_FALSE(frame->m_toolBar->GetToolState(ID_TOOL_CONNECT));
        EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONNECT, "ICO_CONNECT_OFF"));
        EXPECT_FALSE(frame->m_buttonInventory->IsEnabled());
        EXPECT_FALSE(frame->m_buttonReaderDefault->IsEnabled());
    }
};

TEST_F(ConnectTest, OpensOnFeigWithFixedAddressesAndNothingScanned) {
    WithConnectDialog([&](CConnectDialog& d) {
        EXPECT_EQ(Text(&d), "Connect Reader");
        EXPECT_EQ(Text(d.m_textCtrlState), "Press Scan");
        EXPECT_TRUE(guitest::Shows(d.m_bitmapState, "ICO_CONNECT_SEARCH"));
        EXPECT_EQ(d.m_bitmapState->GetBitmap().GetSize(), wxSize(128, 128));
        EXPECT_FALSE(d.m_buttonOK->IsEnabled());
        EXPECT_TRUE(d.m_buttonScan->IsEnabled());
        EXPECT_EQ(d.m_gaugeScan->GetValue(), 0);
        EXPECT_EQ(d.m_gaugeScan->GetRange(), 18);
        // Two rows of three boxes in this order, whatever order the scan tries the makers in; a later
        // family's box comes after them.
        std::vector<std::string> labels;
        for (const auto& maker : d.m_makerBoxes) {
            labels.push_back(Text(maker.box));
        }
        labels.resize(6);
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"Feig", "Scemtec", "CAEN", "Harting", "Tervik", "Metratec"}));
        EXPECT_TRUE(d.MakerBoxOf(CReader::BackendFeig)->GetValue());
        for (wxCheckBox* other : {d.MakerBoxOf(CReader::BackendScemtec), d.MakerBoxOf(CReader::BackendCaen),
                                  d.MakerBoxOf(CReader::BackendHarting), d.MakerBoxOf(CReader::BackendTervik),
                                  d.MakerBoxOf(CReader::BackendMetratec)}) {
            EXPECT_FALSE(other->GetValue()) << Text(other);
        }
        EXPECT_FALSE(d.MakerBoxOf(CReader::BackendCaen)->IsEnabled());
        EXPECT_FALSE(d.MakerBoxOf(CReader::BackendMetratec)->IsEnabled());
        EXPECT_TRUE(frame->m_reader->ScanSelected(CReader::BackendFeig));
        EXPECT_EQ(Text(d.m_textCtrlDeviceAddr), "063");
        EXPECT_EQ(Text(d.m_textCtrlPcAddr), "017");
        EXPECT_FALSE(d.m_textCtrlDeviceAddr->IsEditable());
        EXPECT_EQ(d.m_textCtrlDeviceAddr->GetBackgroundColour(), wxColour("GREY"));
        // The whole address shows: the entry's padding and frame around three digits fit in the field.
        for (wxTextCtrl* field : {d.m_textCtrlDeviceAddr, d.m_textCtrlPcAddr}) {
            const wxSize needed = field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()));
            EXPECT_GE(field->GetSize().x, needed.x) << Text(field);
        }
        EXPECT_EQ(d.m_step, 0);
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

TEST_F(ConnectTest, MakerBoxesActAsOneChoiceAndUnlockTheBusAddresses) {
    struct MakerCase {
        const char* label;
        bool busReader;
    };
    WithConnectDialog([&](CConnectDialog& d) {
        const int makers[] = {CReader::BackendFeig, CReader::BackendScemtec, CReader::BackendHarting,
                              CReader::BackendTervik};
        d.m_textCtrlDeviceAddr->ChangeValue("042");
        // Each box in turn, and the checked box clicked again, which leaves it checked.
        for (int chosen : {2, 0, 0, 3, 1, 3}) {
            SCOPED_TRACE(Text(d.MakerBoxOf(makers[chosen])));
            guitest::Click(d.MakerBoxOf(makers[chosen]));
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(d.MakerBoxOf(makers[i])->GetValue(), i == chosen);
                EXPECT_EQ(frame->m_reader->ScanSelected(makers[i]), i == chosen);
            }
            EXPECT_FALSE(frame->m_reader->ScanSelected(CReader::BackendCaen));
            EXPECT_FALSE(frame->m_reader->ScanSelected(CReader::BackendMetratec));
            const bool bus = chosen >= 2;
            for (wxTextCtrl* field : {d.m_textCtrlDeviceAddr, d.m_textCtrlPcAddr}) {
                EXPECT_EQ(field->IsEditable(), bus);
                EXPECT_EQ(field->GetBackgroundColour(), wxColour(bus ? "WHITE" : "GREY"));
            }
            EXPECT_EQ(Text(d.m_textCtrlDeviceAddr), "042");
            EXPECT_EQ(d.m_gaugeScan->GetRange(), 18);
        }
        guitest::CloseWindow(&d);
    });
}

TEST_F(ConnectTest, AddressFieldsReadLikeStrtol) {
    struct AddressCase {
        const char* text;
        int32_t value;
    };
    const AddressCase cases[] = {{"063", 63}, {"  12", 12}, {"+7", 7}, {"12ab", 12},
                                 {"ab12", 0}, {"", 0},      {" ", 0},  {"253", 253}};
    WithConnectDialog([&](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(CReader::BackendTervik));
        for (const AddressCase& c : cases) {
            SCOPED_TRACE(c.text);
            d.m_textCtrlDeviceAddr->ChangeValue(c.text);
            d.m_textCtrlPcAddr->ChangeValue(c.text);
            guitest::Click(d.m_buttonScan);
            EXPECT_EQ(frame->m_reader->Addresses().device, c.value);
            EXPECT_EQ(frame->m_reader->Addresses().pc, c.value);
        }
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

// Addresses the bus cannot carry are refused before anything is scanned, instead of going out as their low
// byte.
TEST_F(ConnectTest, AddressesOutsideTheBusRangeAreRefused) {
    struct AddressCase {
        const char* device;
        const char* pc;
        const char* state;
    };
    const AddressCase cases[] = {
        {"254", "017", "Device addr. 254 is not a bus address (0 .. 253)"},
        {"-5", "017", "Device addr. -5 is not a bus address (0 .. 253)"},
        {"063", "300", "PC addr. 300 is not a bus address (0 .. 253)"},
        {"99999999999", "017", "Device addr. 99999999999 is not a bus address (0 .. 253)"},
    };
    WithConnectDialog([&](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(CReader::BackendTervik));
        for (const AddressCase& c : cases) {
            SCOPED_TRACE(c.state);
            d.m_textCtrlDeviceAddr->ChangeValue(c.device);
            d.m_textCtrlPcAddr->ChangeValue(c.pc);
            const size_t consoleBefore = Text(frame->m_console->m_textCtrlConsole).size();
            guitest::Click(d.m_buttonScan);
            guitest::Pump(std::chrono::milliseconds(300));
            EXPECT_EQ(Text(d.m_textCtrlState), c.state);
            EXPECT_TRUE(guitest::Shows(d.m_bitmapState, "ICO_CONNECT_FAIL"));
            EXPECT_EQ(d.m_step, 0);
            EXPECT_EQ(Text(frame->m_console->m_textCtrlConsole).size(), consoleBefore) << "a scan step ran";
            EXPECT_EQ(frame->m_reader->Addresses().device, 0);
        }
        // A valid address scans again.
        d.m_textCtrlDeviceAddr->ChangeValue("063");
        d.m_textCtrlPcAddr->ChangeValue("017");
        guitest::Click(d.m_buttonScan);
        EXPECT_EQ(Text(d.m_textCtrlState), "Searching...");
        EXPECT_EQ(frame->m_reader->Addresses().device, 63);
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

TEST_F(ConnectTest, ScanWithoutReaderEndsNotFoundAfterAllSteps) {
    WithConnectDialog([&](CConnectDialog& d) {
        // COM1's path leads nowhere and COM2 .. COM9 have no device.
        EXPECT_EQ(ScanToEnd(d), "Not Found: no feig reader answered on any port (no serial port found)");
        EXPECT_EQ(d.m_step, 18);
        EXPECT_EQ(d.m_comStep, 9);
        EXPECT_EQ(d.m_usbStep, 9);
        EXPECT_EQ(d.m_gaugeScan->GetValue(), 18);
        EXPECT_TRUE(guitest::Shows(d.m_bitmapState, "ICO_CONNECT_FAIL"));
        EXPECT_FALSE(d.m_buttonOK->IsEnabled());
        EXPECT_TRUE(d.m_buttonScan->IsEnabled());

        // A scan after the end starts over from the first port.
        guitest::Click(d.m_buttonScan);
        EXPECT_EQ(d.m_step, 0);
        EXPECT_EQ(d.m_gaugeScan->GetValue(), 0);
        EXPECT_EQ(Text(d.m_textCtrlState), "Searching...");
        EXPECT_TRUE(guitest::Shows(d.m_bitmapState, "ICO_CONNECT_SEARCH"));
        EXPECT_TRUE(guitest::WaitUntil([&] { return d.m_step >= 3; }));
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

// A port that cannot hold a reader is named with the reason, in the state and on the console.
class ConnectNotSerialTest : public ConnectTest {
protected:
    std::string ComPorts() const override { return "/dev/null"; }
};

TEST_F(ConnectNotSerialTest, ScanNamesWhatStandsInTheWay) {
    WithConnectDialog([&](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(CReader::BackendTervik));
        const std::string cause =
            "no tervik reader answered on any port; COM1 (/dev/null) is not a serial port";
        EXPECT_EQ(ScanToEnd(d), "Not Found: " + cause);
        EXPECT_TRUE(guitest::WaitUntil([&] {
            return Text(frame->m_console->m_textCtrlConsole).find(cause + "\n") != std::string::npos;
        })) << Text(frame->m_console->m_textCtrlConsole);
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

TEST_F(ConnectTest, ScemtecScanRunsItsLongerPortRangeUnderTheFirstGaugeRange) {
    WithConnectDialog([&](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(CReader::BackendScemtec));
        EXPECT_EQ(ScanToEnd(d).rfind("Not Found: ", 0), 0u);
        EXPECT_EQ(d.m_step, 54);
        EXPECT_EQ(d.m_comStep, 45);
        EXPECT_EQ(d.m_usbStep, 9);
        EXPECT_EQ(d.m_gaugeScan->GetRange(), 18);
        EXPECT_EQ(d.m_gaugeScan->GetValue(), 18);
        // Restarted after its end, the scan takes the range of the selection.
        guitest::Click(d.m_buttonScan);
        EXPECT_EQ(d.m_gaugeScan->GetRange(), 54);
        guitest::CloseWindow(&d);
    });
}

// A SCEMTEC reader simulated on COM1.
class ConnectScemtecTest : public ConnectTest {
protected:
    void SetUp() override {
        sim = std::make_unique<sim::ScemtecSim>(tag);
        ASSERT_TRUE(sim->Start());
        ConnectTest::SetUp();
    }
    std::string ComPorts() const override { return sim->DevicePath(); }

    // Connects through the dialog and returns with the dialog ended by `finish`.
    void FindReader(const std::function<void(CConnectDialog&)>& finish) {
        WithConnectDialog([&](CConnectDialog& d) {
            guitest::Click(d.MakerBoxOf(CReader::BackendScemtec));
            EXPECT_EQ(ScanToEnd(d), "SCEMTEC SIH900");
            EXPECT_TRUE(guitest::Shows(d.m_bitmapState, "ICO_CONNECT_FOUND"));
            EXPECT_TRUE(d.m_buttonOK->IsEnabled());
            EXPECT_TRUE(d.m_buttonScan->IsEnabled());
            EXPECT_EQ(d.m_comStep, 1);
            EXPECT_EQ(d.m_step, 1);
            EXPECT_TRUE(frame->m_reader->IsConnected());
            finish(d);
        });
    }

    sim::SimTag tag;
    std::unique_ptr<sim::ScemtecSim> sim;
};

TEST_F(ConnectScemtecTest, OkKeepsTheFoundReaderConnected) {
    FindReader([](CConnectDialog& d) { guitest::Click(d.m_buttonOK); });
    EXPECT_TRUE(frame->m_reader->IsConnected());
    EXPECT_TRUE(frame->m_connected);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "SCEMTEC SIH900");
    EXPECT_TRUE(frame->m_menuItemConnect->IsChecked());
    EXPECT_TRUE(frame->m_toolBar->GetToolState(ID_TOOL_CONNECT));
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONNECT, "ICO_CONNECT_ON"));
    EXPECT_TRUE(frame->m_buttonInventory->IsEnabled());
    EXPECT_TRUE(frame->m_buttonReaderDefault->IsEnabled());
    // The connect command resets the new reader ("1001" once more after the identifying one).
    const auto commands = sim->Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.back(), "1001");

    // The command again disconnects without a dialog.
    guitest::ChooseMenuItem(frame->m_menuItemConnect);
    EXPECT_EQ(guitest::ModalDialog(), nullptr);
    ExpectNotConnected();
    EXPECT_EQ(sim->Commands().back(), "1000");
}

TEST_F(ConnectScemtecTest, ClosingTheDialogAfterAFindDisconnects) {
    FindReader([](CConnectDialog& d) { guitest::CloseWindow(&d); });
    ExpectNotConnected();
    EXPECT_EQ(sim->Commands().back(), "1000");
}

TEST_F(ConnectScemtecTest, ScanAfterAFindGoesOnWithTheNextPort) {
    FindReader([&](CConnectDialog& d) {
        guitest::Click(d.m_buttonScan);
        EXPECT_FALSE(frame->m_reader->IsConnected());
        EXPECT_FALSE(d.m_buttonOK->IsEnabled());
        EXPECT_TRUE(guitest::WaitUntil(
            [&] { return Text(d.m_textCtrlState) == "Not Found: no scemtec reader answered on any port"; },
            std::chrono::seconds(20)))
            << Text(d.m_textCtrlState);
        EXPECT_EQ(d.m_comStep, 45);
        EXPECT_FALSE(d.m_buttonOK->IsEnabled());
        guitest::CloseWindow(&d);
    });
    ExpectNotConnected();
}

TEST_F(ConnectScemtecTest, ClosingTheMainWindowWhileConnectedDisconnects) {
    FindReader([](CConnectDialog& d) { guitest::Click(d.m_buttonOK); });
    ASSERT_TRUE(frame->m_connected);
    guitest::CloseWindow(frame);
    EXPECT_TRUE(FrameGone());
    guitest::WaitUntil([&] { return wxTopLevelWindows.empty(); });
    EXPECT_TRUE(wxTopLevelWindows.empty());
    EXPECT_EQ(sim->Commands().back(), "1000");
}

} // namespace

namespace {

struct BusReaderCase {
    const char* name;
    sim::BusFraming framing;
    const char* readerName;
    int backend;
};

// A QRD500 bus reader simulated on COM1: Tervik through the Tarnet library, HARTING through the program's
// own frames.
class ConnectBusReaderTest : public ConnectTest, public ::testing::WithParamInterface<BusReaderCase> {
protected:
    void SetUp() override {
        sim::BusReaderOptions options;
        options.framing = GetParam().framing;
        sim = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(sim->Start());
        ConnectTest::SetUp();
    }
    std::string ComPorts() const override { return sim->DevicePath(); }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> sim;
};

TEST_P(ConnectBusReaderTest, FindsTheReaderAtItsAddressAndSwitchesTheFieldOffAtClose) {
    const BusReaderCase& c = GetParam();
    WithConnectDialog([&](CConnectDialog& d) {
        guitest::Click(d.MakerBoxOf(c.backend));
        // A wrong device address finds nothing on the bus.
        d.m_textCtrlDeviceAddr->ChangeValue("062");
        EXPECT_EQ(ScanToEnd(d).rfind("Not Found: no ", 0), 0u);
        d.m_textCtrlDeviceAddr->ChangeValue("63");
        EXPECT_EQ(ScanToEnd(d), c.readerName);
        EXPECT_EQ(d.m_comStep, 1);
        EXPECT_EQ(frame->m_reader->Addresses().device, 63);
        guitest::Click(d.m_buttonOK);
    });
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), c.readerName);
    EXPECT_EQ(frame->m_reader->GetBackend(), c.backend);
    EXPECT_TRUE(frame->m_menuItemConnect->IsChecked());
    EXPECT_TRUE(guitest::ToolShows(frame->m_toolBar, ID_TOOL_CONNECT, "ICO_CONNECT_ON"));
    EXPECT_TRUE(frame->m_buttonInventory->IsEnabled());

    // Closing sends the trigger-off request (command 0x85, off) before the window goes.
    sim->ClearRequests();
    guitest::CloseWindow(frame);
    EXPECT_TRUE(FrameGone());
    const auto requests = sim->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().Command(), 0x85);
    ASSERT_FALSE(requests.front().Data().empty());
    EXPECT_EQ(requests.front().Data()[0], 0x00);
    EXPECT_TRUE(guitest::WaitUntil([&] { return wxTopLevelWindows.empty(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ConnectBusReaderTest,
    ::testing::Values(BusReaderCase{"Tervik", sim::BusFraming::Tarnet, "TERVIK QRD500", 6},
                      BusReaderCase{"Harting", sim::BusFraming::Harting, "HARTING QRD500", 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
