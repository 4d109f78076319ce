// What each workflow shows when the reader or the tag fails, and without a reader.
#include "BusReaderSim.h"
#include "Product.h"
#include "WorkflowFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::Shows;
using guitest::Text;
using guitest::WaitUntil;

const char kTemperature5[] = "Temperature:    5.00 \xB0"
                             "C";

class TervikFaultTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(5.0);
        reader = std::make_unique<sim::BusReaderSim>(tag);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendTervik);
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_F(TervikFaultTest, NoTagInTheField) {
    tag.SetPresent(false);

    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_gaugeInventory->GetValue() == 2 && !frame->Busy(); }));
    EXPECT_EQ(Text(frame->m_textCtrlEpc), "Not Found");
    EXPECT_TRUE(Shows(frame->m_bitmapEpc, "ICO_INVENTORY_FAIL"));
    EXPECT_EQ(Text(frame->m_textCtrlTid), "");
    EXPECT_TRUE(Shows(frame->m_bitmapTid, "ICO_INVENTORY_SEARCH"));

    // The presence check gives up, the workflow goes on and its first write fails: nothing else is written.
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Writing Average - Error");
    EXPECT_FALSE(frame->m_tagConfigured);

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Results(), "Read EPC Bank - Error");
    EXPECT_FALSE(DumpExists());
}

TEST_F(TervikFaultTest, TidReadFails) {
    tag.SetReadFault(sim::BankTid, true);

    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return frame->m_gaugeInventory->GetValue() == 2 && !frame->Busy(); }));
    EXPECT_TRUE(Shows(frame->m_bitmapEpc, "ICO_INVENTORY_FOUND"));
    EXPECT_EQ(Text(frame->m_textCtrlTid), "Not Found");
    EXPECT_TRUE(Shows(frame->m_bitmapTid, "ICO_INVENTORY_FAIL"));

    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Reading TID Bank - Error");
    EXPECT_FALSE(frame->m_tagConfigured);

    SwitchRfOn();
    MeasureOnce("0");
    EXPECT_EQ(Status(), "Reading TID Bank - Error");
    EXPECT_EQ(Temperature(), "");

    // A tag without log space stops with no count: the date shows, the RESERVED bank is not read.
    tag.SetReadFault(sim::BankTid, false);
    tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE, 0x0000);
    const std::time_t start = std::time(nullptr);
    MeasureOnce("0");
    EXPECT_EQ(Temperature(), "Stopped with no Count");
    EXPECT_TRUE(ShowsDateSince(start));
    EXPECT_EQ(Console().find("Tag Read Bank 00"), std::string::npos);
    tag.SetReadFault(sim::BankTid, true);

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Results(), "Read TID Bank - Error");
    EXPECT_FALSE(DumpExists());
}

// A failed start command keeps a continuous measurement going: the next step follows after the interval.
TEST_F(TervikFaultTest, StartCommandFailsDuringContinuousMeasurement) {
    frame->m_notebook->SetSelection(1);
    SwitchRfOn();
    Type(frame->m_textCtrlInterval, "1");
    Type(frame->m_textCtrlLoadTime, "0");
    Click(frame->m_checkBoxContinuous);
    tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, true);
    Click(frame->m_buttonStartMeasurement);
    ASSERT_TRUE(WaitUntil(
        [&] { return Status() == "Start Monitor - Error" && frame->m_timerMeasurement->IsRunning(); }, 20s));
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, false);
    ASSERT_TRUE(WaitUntil([&] { return Temperature() == kTemperature5; }, 20s));

    // Switching the field off while the next step waits ends the sequence: the step does not run, so the
    // field stays off and "Start Measurement" stays disabled.
    Run(frame->m_buttonRfOnOff);
    EXPECT_FALSE(frame->m_checkBoxContinuous->IsChecked());
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_FALSE(frame->m_timerMeasurement->IsRunning());
    const size_t mark = Console().size();
    guitest::Pump(1500ms);
    EXPECT_EQ(Console().find("Tag Write Bank", mark), std::string::npos) << "a step ran after RF Off";
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
}

TEST_F(TervikFaultTest, DumpThatCannotBeWrittenStillGivesTheReport) {
    std::filesystem::create_directory(kMemoryDumpFileName);
    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    const std::string results = Results();
    const std::string title = std::string("       QZL3902 Batteryless Temperature Measurement 1.0");
    EXPECT_EQ(results.rfind(title + "\n", 0), 0u) << results;
    EXPECT_NE(results.find("\r\nMemoryDump.txt could not be written: Is a directory\r\n"), std::string::npos)
        << results;
    EXPECT_NE(Console().find("MemoryDump.txt could not be written: Is a directory\n"), std::string::npos);
}

// A reader that takes 30 ms for each answer, on a line paced at its rate, answers some requests late, beyond
// the 1 s reply time-out: in order (one in nine, 1.3 s late), it answers the repeated request after the late
// reply; overtaken (one in five, 2.5 s late), it answers the requests that follow first and the late one
// after them. Either way that late answer to one piece must never pass as the reply of another.
class LateRepliesTest : public WorkflowTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        sim::BusReaderOptions options;
        options.baud = sim::BusReaderOptions::kLineBaud;
        reader = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendTervik);
        reader->SetLineFaults(
            GetParam()
                ? sim::LineFaults{.answerTime = 30ms, .lateEvery = 5, .lateBy = 2500ms, .lateOvertakes = true}
                : sim::LineFaults{.answerTime = 30ms, .lateEvery = 9, .lateBy = 1300ms});
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_P(LateRepliesTest, MonitorResultsHoldTheTagsOwnWords) {
    frame->m_notebook->SetSelection(2);
    // After a doubt every piece is read twice, and one reply in five costs a reply time-out.
    guitest::Click(frame->m_buttonGetMonitorResults);
    WaitIdle(std::chrono::seconds(180));
    CTagImage expected = ImageOf(tag, true);
    ASSERT_TRUE(DumpExists()) << Results();
    EXPECT_EQ(DumpBytes(), BuildMemoryDump(expected));
    EXPECT_EQ(WithoutDate(Results()), WithoutDate(BuildMonitorReport(expected, {})));
    // Late replies cost attempts, but no read failed.
    EXPECT_EQ(Console().find("  Failed"), std::string::npos) << Console();
}

INSTANTIATE_TEST_SUITE_P(InOrderAndOvertaken, LateRepliesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Overtaken" : "InOrder");
                         });

// A Tervik reader whose line puts junk bytes before every fifth reply, from the start and at its line rate:
// the inventory page shows the EPC and the TID of every step, single (six replies each, so the junk meets
// each of its requests in turn) and continuous.
class JunkBeforeRepliesTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        sim::BusReaderOptions options;
        options.baud = sim::BusReaderOptions::kLineBaud;
        options.lineFaults.junkEvery = 5;
        reader = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendTervik);
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_F(JunkBeforeRepliesTest, InventoryShowsTheTidOfEveryStep) {
    const std::string epc = "30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51";
    const std::string tid = "E2 3A 71 12";
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        Click(frame->m_buttonInventory);
        ASSERT_TRUE(
            WaitUntil([&] { return frame->m_gaugeInventory->GetValue() == 2 && !frame->Busy(); }, 30s))
            << Text(frame->m_textCtrlTid);
        EXPECT_EQ(Text(frame->m_textCtrlEpc), epc);
        EXPECT_EQ(Text(frame->m_textCtrlTid), tid);
        EXPECT_TRUE(Shows(frame->m_bitmapTid, "ICO_INVENTORY_FOUND"));
    }

    // Each continuous step shows its TID before its gauge is full.
    Click(frame->m_checkBoxContinuousInventory);
    Click(frame->m_buttonInventory);
    size_t steps = 0;
    bool full = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const bool nowFull = frame->m_gaugeInventory->GetValue() == 2;
            if (nowFull && !full) {
                ++steps;
                EXPECT_EQ(Text(frame->m_textCtrlTid), tid) << "step " << steps;
            }
            full = nowFull;
            return steps >= 8;
        },
        60s))
        << steps << " steps, TID \"" << Text(frame->m_textCtrlTid) << "\"";
    Click(frame->m_checkBoxContinuousInventory);
    WaitIdle();
    EXPECT_EQ(Text(frame->m_textCtrlTid), tid);
    EXPECT_GE(reader->FaultedReplies(), 10);
}

class NotConnectedTest : public WorkflowTest {};

TEST_F(NotConnectedTest, EveryTagWorkflowSaysSo) {
    OpenWindow("/nonexistent/tagmeter-com1");
    frame->m_notebook->SetSelection(1);
    Type(frame->m_textCtrlTemperature, "kept");
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "No Reader connected");
    EXPECT_EQ(Temperature(), "kept");

    Run(frame->m_buttonRfOnOff);
    EXPECT_EQ(Status(), "No Reader connected");
    EXPECT_EQ(Temperature(), "");
    EXPECT_FALSE(frame->m_rfOn);
    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF On");

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Results(), "No Reader connected");
    EXPECT_FALSE(DumpExists());

    // Switching to the measurement page clears the tag image and the monitor status.
    frame->m_tidWords[3] = 0x2D32;
    frame->m_notebook->SetSelection(1);
    guitest::Pump(50ms);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(frame->m_tidWords[3], 0u);
}

} // namespace
