// The tag workflows through the SCEMTEC reader's ASCII protocol. Its trigger operations have no command and
// spend 20 s each (ten attempts of 2 s), so switching the field on is slow here.
#include "AsciiReaderSim.h"
#include "LatencyProbe.h"
#include "WorkflowFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::LatencyProbe;
using guitest::Text;

class ScemtecWorkflowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(-7.5);
        reader = std::make_unique<sim::ScemtecSim>(tag);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendScemtec);
    }

    sim::SimTag tag;
    std::unique_ptr<sim::ScemtecSim> reader;
};

TEST_F(ScemtecWorkflowTest, ConfigureMeasureAndReadResults) {
    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    EXPECT_EQ(Status(), "Tag Configured for batteryless measurement!");
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE), CTagImage::CONFIG_LOG_SIZE_WORD);

    SwitchRfOn();
    MeasureOnce("1");
    EXPECT_EQ(Temperature(), "Temperature:   -7.50 \xB0"
                             "C");

    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    // The EPC bank is read from word 1 on: word 0 stays 0000 in the dump.
    CTagImage expected = ImageOf(tag, false);
    EXPECT_EQ(DumpBytes(), BuildMemoryDump(expected));
    EXPECT_EQ(WithoutDate(Results()), WithoutDate(BuildMonitorReport(expected, {})));
    EXPECT_NE(Results().find("Temp [\xB0"
                             "C]\r\n-7.50\r\n-7.50\r\n\r\n"),
              std::string::npos)
        << Results();
}

// The 20 s of switching the field on run on the worker: the window answers every probe meanwhile.
TEST_F(ScemtecWorkflowTest, WindowAnswersDuringTheTwentySecondRfOn) {
    frame->m_notebook->SetSelection(1);
    LatencyProbe probe;
    const auto pressed = std::chrono::steady_clock::now();
    Click(frame->m_buttonRfOnOff);
    EXPECT_TRUE(frame->Busy());
    EXPECT_FALSE(frame->m_buttonRfOnOff->IsEnabled()) << "switching on is not cut halfway";
    EXPECT_FALSE(frame->m_buttonConfigureTag->IsEnabled());
    WaitIdle(60s);
    probe.Stop();
    RecordProperty("slowest_answer_ms", static_cast<int>(probe.Slowest().count()));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 15s) << "the reader's RF On was quick after all";
    EXPECT_EQ(Status(), "Antenna Power On...");
    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF Off");
    EXPECT_TRUE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_TRUE(frame->m_buttonRfOnOff->IsEnabled());
    EXPECT_GE(probe.Answers(), 20000 / static_cast<int>(guitest::kProbePeriod.count()));
    EXPECT_LE(probe.Slowest(), guitest::kMaxAnswerTime);
}

// Closing while the field is switched on cuts the reader's 20 s pause: the window goes within seconds.
TEST_F(ScemtecWorkflowTest, ClosingDuringTheRfOnCutsItsPause) {
    frame->m_notebook->SetSelection(1);
    Click(frame->m_buttonRfOnOff);
    ASSERT_TRUE(frame->Busy());
    guitest::Pump(1s);
    const auto closed = std::chrono::steady_clock::now();
    guitest::CloseWindow(frame);
    ASSERT_TRUE(guitest::WaitUntil([&] { return wxTopLevelWindows.empty(); }, 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 5s);
}

} // namespace
