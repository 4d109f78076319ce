// The whole evaluation of a tag through the QRD500 bus readers: Tervik through the Tarnet library and HARTING
// through the program's own frames, against the simulated bus reader and tag.
#include <regex>

#include "BusReaderSim.h"
#include "WorkflowFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::Shows;
using guitest::Text;
using guitest::WaitUntil;

struct BusCase {
    const char* name;
    int backend;
    sim::BusFraming framing;
    const char* epcText; // what the inventory shows for the simulated tag
};

void PrintTo(const BusCase& c, std::ostream* os) {
    *os << c.name;
}

class BusReaderWorkflowTest : public WorkflowTest, public testing::WithParamInterface<BusCase> {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(23.5);
        tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE, 0x0020); // not yet configured
        sim::BusReaderOptions options;
        options.framing = GetParam().framing;
        reader = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(GetParam().backend);
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_P(BusReaderWorkflowTest, InventoryConfigureMeasureAndReadResults) {
    // Inventory once: EPC and TID with the found icons, the gauge full.
    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_gaugeInventory->GetValue() == 2 && !frame->Busy(); }));
    EXPECT_EQ(Text(frame->m_textCtrlEpc), GetParam().epcText);
    EXPECT_EQ(Text(frame->m_textCtrlTid), "E2 3A 71 12");
    EXPECT_TRUE(Shows(frame->m_bitmapEpc, "ICO_INVENTORY_FOUND"));
    EXPECT_TRUE(Shows(frame->m_bitmapTid, "ICO_INVENTORY_FOUND"));
    EXPECT_EQ(frame->m_gaugeInventory->GetRange(), 2);

    // Continuous inventory repeats until the box is cleared; the step already scheduled still runs once.
    Click(frame->m_checkBoxContinuousInventory);
    const size_t before = Occurrences("Tag Read TID\n");
    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return Occurrences("Tag Read TID\n") >= before + 3; }, 20s));
    EXPECT_TRUE(frame->m_fewInventoryAttempts);
    Click(frame->m_checkBoxContinuousInventory);
    WaitIdle();
    guitest::Pump(600ms);
    const size_t settled = Occurrences("Tag Read TID\n");
    guitest::Pump(600ms);
    EXPECT_EQ(Occurrences("Tag Read TID\n"), settled) << "inventory went on after the box was cleared";

    // Configure with the field off: the three configuration words are written, "Start Measurement" stays off.
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Tag Configured for batteryless measurement!");
    EXPECT_EQ(tag.Word(sim::BankTid, 10), 0x000A);
    EXPECT_EQ(tag.Word(sim::BankTid, 11), 0x0000);
    EXPECT_EQ(tag.Word(sim::BankTid, 12), 0x0000);
    EXPECT_TRUE(frame->m_tagConfigured);
    EXPECT_EQ(frame->m_logSize, 10);
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());

    // Field on, then one measurement at the simulated temperature.
    Click(frame->m_checkBoxContinuousInventory);
    SwitchRfOn();
    EXPECT_FALSE(frame->m_checkBoxContinuousInventory->IsChecked());
    const std::time_t start = std::time(nullptr);
    MeasureOnce("1");
    EXPECT_EQ(Temperature(), "Temperature:   23.50 \xB0"
                             "C");
    EXPECT_TRUE(ShowsDateSince(start));
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(tag.Word(sim::BankTid, 14), CTagImage::TAG_CMD_STOP);

    // Continuous measurement: each step measures again after the interval typed in.
    Type(frame->m_textCtrlInterval, "1");
    Type(frame->m_textCtrlLoadTime, "2");
    Click(frame->m_checkBoxContinuous);
    tag.SetTemperature(30.0);
    Click(frame->m_buttonStartMeasurement);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Temperature() == "Temperature:   30.00 \xB0"
                                    "C";
        },
        20s));
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    tag.SetTemperature(31.5);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Temperature() == "Temperature:   31.50 \xB0"
                                    "C";
        },
        20s));
    Click(frame->m_checkBoxContinuous);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 30s));

    // Results: the dump matches the simulated tag word for word and the report lists the last log.
    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    CTagImage expected = ImageOf(tag, true);
    EXPECT_EQ(expected.m_logCounter, 2); // load time 2 s: three samples in two log words
    ASSERT_TRUE(DumpExists());
    EXPECT_EQ(DumpBytes(), BuildMemoryDump(expected));
    const std::string report = Results();
    EXPECT_EQ(WithoutDate(report), WithoutDate(BuildMonitorReport(expected, {})));
    EXPECT_NE(report.find("Temp [\xB0"
                          "C]\r\n31.50\r\n31.50\r\n31.50\r\n\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(
        std::regex_search(report, std::regex("Date:\t\\d\\d\\. \\w{3} \\d{4}, \\d\\d:\\d\\d:\\d\\d\n")));

    // Back on the inventory page the display starts empty; "Reader Default" resets the reader.
    frame->m_notebook->SetSelection(0);
    EXPECT_EQ(Text(frame->m_textCtrlEpc), "");
    EXPECT_TRUE(Shows(frame->m_bitmapEpc, "ICO_INVENTORY_SEARCH"));
    EXPECT_EQ(frame->m_gaugeInventory->GetValue(), 0);
    Run(frame->m_buttonReaderDefault);
    EXPECT_EQ(Text(frame->m_textCtrlEpc), "Reader set to default status");
    EXPECT_EQ(frame->m_gaugeInventory->GetValue(), 2);

    // Switching the field off disables the measurement again.
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonRfOnOff);
    EXPECT_EQ(Status(), "Antenna Power Off...");
    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF On");
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Readers, BusReaderWorkflowTest,
                         testing::Values(BusCase{"Tervik", CReader::BackendTervik, sim::BusFraming::Tarnet,
                                                 "30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51"},
                                         BusCase{"Harting", CReader::BackendHarting, sim::BusFraming::Harting,
                                                 "0E 30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51"}),
                         [](const testing::TestParamInfo<BusCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
