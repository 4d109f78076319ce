// The window answers while the reader works: the event loop's answer time during a long measurement, the busy
// state the window shows meanwhile, and how a running series ends: by "RF Off", by closing the window, by
// steps that keep failing, and by a reader that goes away.
#include "BusReaderSim.h"
#include "LatencyProbe.h"
#include "Settings.h"
#include "WorkflowFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::kMaxAnswerTime;
using guitest::kProbePeriod;
using guitest::LatencyProbe;
using guitest::Text;
using guitest::WaitUntil;

class TervikResponsivenessTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(21.0);
        reader = std::make_unique<sim::BusReaderSim>(tag);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendTervik);
        frame->m_notebook->SetSelection(1);
        Run(frame->m_buttonConfigureTag);
        SwitchRfOn();
    }

    // Starts a continuous series one second apart with the load time given.
    void StartSeries(const std::string& loadTime) {
        Type(frame->m_textCtrlInterval, "1");
        Type(frame->m_textCtrlLoadTime, loadTime);
        Click(frame->m_checkBoxContinuous);
        Click(frame->m_buttonStartMeasurement);
    }

    // Waits until the next step is in its load time.
    void WaitForLoadTime() {
        ASSERT_TRUE(
            WaitUntil([&] { return frame->m_statusBar->GetStatusText(1).StartsWith("Waiting: "); }, 30s));
    }

    // Whether the last trigger request switched the field off.
    bool FieldLeftOff() const {
        const auto requests = reader->Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->Command() == 0x85) {
                return !it->Data().empty() && it->Data()[0] == 0x00;
            }
        }
        return false;
    }

    size_t Rows() const {
        std::ifstream in(kMeasurementLogFileName);
        size_t lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines == 0 ? 0 : lines - 1;
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_F(TervikResponsivenessTest, WindowAnswersDuringASevenSecondMeasurement) {
    const wxString osText = frame->m_statusBar->GetStatusText(1);
    Type(frame->m_textCtrlLoadTime, "7");
    LatencyProbe probe;
    const size_t mark = Console().size();
    Click(frame->m_buttonStartMeasurement);
    WaitForLoadTime();

    // While the step runs: the operations that would conflict are held, "RF Off" is left to end it, the tabs
    // change and the console takes the reader's lines as they come.
    EXPECT_FALSE(frame->m_buttonConfigureTag->IsEnabled());
    EXPECT_FALSE(frame->m_buttonGetMonitorResults->IsEnabled());
    EXPECT_FALSE(frame->m_menuItemConnect->IsEnabled());
    EXPECT_TRUE(frame->m_buttonRfOnOff->IsEnabled());
    EXPECT_TRUE(frame->m_checkBoxContinuous->IsEnabled());
    EXPECT_EQ(Status(), "Process CMD Start...");
    EXPECT_NE(Console().find("Tag Write Bank", mark), std::string::npos);
    frame->m_notebook->SetSelection(2);
    guitest::Pump(300ms);
    frame->m_notebook->SetSelection(1);

    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 40s));
    probe.Stop();
    RecordProperty("slowest_answer_ms", static_cast<int>(probe.Slowest().count()));
    EXPECT_EQ(Temperature(), "Temperature:   21.00 \xB0"
                             "C");
    EXPECT_TRUE(frame->m_buttonConfigureTag->IsEnabled());
    EXPECT_TRUE(frame->m_buttonGetMonitorResults->IsEnabled());
    EXPECT_TRUE(frame->m_menuItemConnect->IsEnabled());
    EXPECT_FALSE(frame->m_buttonSaveLog->IsEnabled()) << "held controls get their own state back";
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), osText);
    EXPECT_GE(probe.Answers(), 7000 / static_cast<int>(kProbePeriod.count()));
    EXPECT_LE(probe.Slowest(), kMaxAnswerTime);
}

TEST_F(TervikResponsivenessTest, RfOffDuringTheLoadTimeEndsTheSeriesWithTheFieldOff) {
    StartSeries("30");
    WaitForLoadTime();
    const auto pressed = std::chrono::steady_clock::now();
    Run(frame->m_buttonRfOnOff);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 10s) << "the load time was not cut";
    EXPECT_EQ(Status(), "Antenna Power Off...");
    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF On");
    EXPECT_FALSE(frame->m_checkBoxContinuous->IsChecked());
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_FALSE(frame->m_timerMeasurement->IsRunning());
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_COMMAND), CTagImage::TAG_CMD_STOP);
    EXPECT_TRUE(FieldLeftOff());
    EXPECT_EQ(Rows(), 0u) << "the cut step keeps no row";
}

TEST_F(TervikResponsivenessTest, ClosingDuringAStepWaitsForItAndKeepsEveryRow) {
    StartSeries("3");
    ASSERT_TRUE(WaitUntil([&] { return frame->m_chartMeasurements->Series().Points().size() >= 1; }, 30s));
    WaitForLoadTime();
    const size_t rows = Rows();
    EXPECT_GE(rows, 1u);

    const auto closed = std::chrono::steady_clock::now();
    guitest::CloseWindow(frame);
    EXPECT_NE(wxTopLevelWindows.Find(frame), nullptr) << "gone before the step had ended";
    ASSERT_TRUE(WaitUntil([&] { return wxTopLevelWindows.empty(); }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 10s);
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_COMMAND), CTagImage::TAG_CMD_STOP);
    EXPECT_TRUE(FieldLeftOff());
    EXPECT_EQ(Rows(), rows);
    std::ifstream in(kMeasurementLogFileName, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(log.back(), '\n');
    // The window is remembered as it was when closed, with "Continuous with" ticked.
    std::vector<std::string> problems;
    EXPECT_EQ(LoadRememberedSettings(RememberedSettingsPath(), problems).continuous,
              std::optional<bool>(true));
}

TEST_F(TervikResponsivenessTest, StepsThatKeepFailingStopTheSeriesWithTheFieldOff) {
    const std::string stopped = "Measurement series stopped: 3 steps in a row failed";
    tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, true);
    StartSeries("0");
    ASSERT_TRUE(WaitUntil([&] { return Status() == stopped; }, 60s)) << Status();
    WaitIdle();
    EXPECT_EQ(Status(), stopped);
    EXPECT_EQ(Occurrences(stopped + "\n"), 1u);
    EXPECT_FALSE(frame->m_rfOn);
    EXPECT_EQ(Text(frame->m_buttonRfOnOff), "RF On");
    EXPECT_FALSE(frame->m_checkBoxContinuous->IsChecked());
    EXPECT_FALSE(frame->m_buttonStartMeasurement->IsEnabled());
    EXPECT_FALSE(frame->m_timerMeasurement->IsRunning());
    EXPECT_TRUE(FieldLeftOff());
}

// What the window shows once the reader on COM1 has gone: once in status field 1 and the console, no reader
// connected (status field 0, the buttons as after a disconnect, the field switch back at "RF On") and nothing
// more sent or scheduled.
void ExpectReaderGone(const CMainFrame& frame, const std::string& device, size_t consoleLines) {
    const std::string gone = "the reader is gone: COM1 (" + device + ") is no longer there";
    EXPECT_EQ(frame.m_statusBar->GetStatusText(1), gone);
    EXPECT_EQ(consoleLines, 1u) << "said once";
    EXPECT_EQ(frame.m_statusBar->GetStatusText(0), "No Reader Connected");
    EXPECT_FALSE(frame.m_connected);
    EXPECT_FALSE(frame.m_reader->IsConnected());
    EXPECT_FALSE(frame.m_menuItemConnect->IsChecked());
    EXPECT_TRUE(frame.m_menuItemConnect->IsEnabled());
    EXPECT_FALSE(frame.m_buttonInventory->IsEnabled());
    EXPECT_FALSE(frame.m_buttonReaderDefault->IsEnabled());
    EXPECT_FALSE(frame.m_buttonStartMeasurement->IsEnabled());
    EXPECT_EQ(Text(frame.m_buttonRfOnOff), "RF On");
    EXPECT_FALSE(frame.m_rfOn);
    EXPECT_FALSE(frame.m_checkBoxContinuous->IsChecked());
    EXPECT_FALSE(frame.m_timerMeasurement->IsRunning());
    EXPECT_FALSE(frame.m_timerInventory->IsRunning());
}

// The line hangs up halfway through the reply to the stop command, as when a USB adapter is pulled: the stop
// command was tried, the rows so far are kept, and the series ends.
TEST_F(TervikResponsivenessTest, ReaderThatGoesAwayEndsTheSeriesAndShowsNoReader) {
    StartSeries("2");
    ASSERT_TRUE(WaitUntil([&] { return frame->m_chartMeasurements->Series().Points().size() >= 1; }, 30s));
    WaitForLoadTime();
    const size_t rows = Rows();
    EXPECT_GE(rows, 1u);
    const std::string device = reader->DevicePath();
    reader->SetLineFaults({.vanishEvery = 1});

    const std::string gone = "the reader is gone: COM1 (" + device + ") is no longer there";
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(gone + "\n") > 0; }, 20s)) << Console();
    WaitIdle();
    const size_t mark = Console().size();
    guitest::Pump(2500ms);
    ExpectReaderGone(*frame, device, Occurrences(gone + "\n"));
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_COMMAND), CTagImage::TAG_CMD_STOP);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Console().find("Tag ", mark), std::string::npos) << "a step ran after:\n"
                                                               << Console().substr(mark);
}

// A reader that goes away while nothing runs is found out within about a second, not at the next step.
TEST_F(TervikResponsivenessTest, ReaderThatGoesAwayWhileIdleIsSaidAtOnce) {
    frame->m_notebook->SetSelection(0);
    Click(frame->m_buttonInventory);
    WaitIdle();
    const std::string device = reader->DevicePath();
    reader->Stop();
    const std::string gone = "the reader is gone: COM1 (" + device + ") is no longer there";
    ASSERT_TRUE(WaitUntil([&] { return frame->m_statusBar->GetStatusText(1) == gone; }, 5s));
    WaitIdle();
    ExpectReaderGone(*frame, device, Occurrences(gone + "\n"));
    EXPECT_EQ(Text(frame->m_textCtrlTid), "E2 3A 71 12") << "the last inventory stays shown";
}

} // namespace
