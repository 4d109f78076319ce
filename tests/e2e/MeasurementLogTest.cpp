// What users keep of a session, through the window against the simulated Tervik reader: the measurement log
// written as the steps come (and kept when the program is killed), the session chart, and the listed tag log
// as a chart and a CSV file.
#include <csignal>
#include <regex>
#include <thread>

#include <wx/filedlg.h>
#include <wx/testing.h>

#include "BusReaderSim.h"
#include "ChildProcess.h"
#include "MeasurementLog.h"
#include "WorkflowFixture.h"

namespace {

using namespace std::chrono_literals;
using guitest::Click;
using guitest::Text;
using guitest::WaitUntil;

const char kEpc[] = "30 00 30 08 33 B2 DD D9 01 40 00 00 0A 51";
// The same EPC as the measurement log holds it.
const std::string kMachineEpc = "300833B2DDD9014000000A51";
const char kReader[] = "TERVIK QRD500";
const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start) + " (no line end)");
    }
    return lines;
}

class MeasurementLogTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        tag.SetTemperature(23.5);
        reader = std::make_unique<sim::BusReaderSim>(tag);
        ASSERT_TRUE(reader->Start());
        OpenWindow(reader->DevicePath());
        Connect(CReader::BackendTervik);
    }

    size_t Points() const { return frame->m_chartMeasurements->Series().Points().size(); }

    // Configures the tag, switches the field on and starts a continuous measurement one second apart.
    void StartContinuous(const std::string& loadTime) {
        frame->m_notebook->SetSelection(1);
        Run(frame->m_buttonConfigureTag);
        SwitchRfOn();
        Type(frame->m_textCtrlInterval, "1");
        Type(frame->m_textCtrlLoadTime, loadTime);
        Click(frame->m_checkBoxContinuous);
        Click(frame->m_buttonStartMeasurement);
    }

    // Waits for the measurement that brings the chart to `points`.
    void WaitForPoint(size_t points) {
        ASSERT_TRUE(WaitUntil([&] { return Points() >= points; }, 30s)) << "point " << points;
    }

    // Unchecks "Continuous with": the step already scheduled is the last one.
    void StopAfterNextStep() {
        Click(frame->m_checkBoxContinuous);
        ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 40s));
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

TEST_F(MeasurementLogTest, ContinuousMeasurementLeavesOneRowPerStep) {
    Click(frame->m_buttonInventory);
    ASSERT_TRUE(WaitUntil([&] { return Text(frame->m_textCtrlEpc) == kEpc && !frame->Busy(); }));
    EXPECT_FALSE(std::filesystem::exists(kMeasurementLogFileName));

    const double temperatures[] = {21.5, 24.0, 26.5};
    std::vector<uint16_t> raws;
    const std::time_t start = std::time(nullptr);
    tag.SetTemperature(temperatures[0]);
    StartContinuous("1");
    for (size_t step = 0; step < 3; ++step) {
        WaitForPoint(step + 1);
        raws.push_back(tag.Word(sim::BankReserved, CTagImage::RESERVED_MEASUREMENT_WORD));
        if (step == 1) {
            Click(frame->m_checkBoxContinuous); // the third step, already scheduled, is the last
        }
        if (step < 2) {
            tag.SetTemperature(temperatures[step + 1]);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 40s));

    const std::vector<std::string> lines = Lines(ReadFile(kMeasurementLogFileName));
    ASSERT_EQ(lines.size(), 4u) << ReadFile(kMeasurementLogFileName);
    EXPECT_EQ(lines[0], kMeasurementLogHeader);
    std::string previousTime;
    for (size_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const std::string& row = lines[step + 1];
        const std::string time = row.substr(0, row.find(','));
        EXPECT_TRUE(std::regex_match(time, kIsoTime)) << row;
        EXPECT_GE(time, previousTime);
        previousTime = time;
        EXPECT_EQ(row.substr(time.size()), "," + CelsiusText(temperatures[step]) + "," + WordHex(raws[step]) +
                                               "," + kMachineEpc + ",E23A 7112," + kReader + ",");
        EXPECT_EQ(frame->m_chartMeasurements->Series().Points()[step].celsius, temperatures[step]);
    }
    EXPECT_EQ(lines[1].substr(0, 25),
              IsoLocalTime(static_cast<std::time_t>(frame->m_chartMeasurements->Series().Points()[0].x)));
    EXPECT_GE(static_cast<std::time_t>(frame->m_chartMeasurements->Series().Points()[0].x), start);
    EXPECT_EQ(Points(), 3u);
}

// A step that fails adds nothing; a log that cannot be written is said once, measuring goes on, and the log
// says when it is written again.
TEST_F(MeasurementLogTest, UnwritableLogIsSaidOnceWhileMeasuringGoesOn) {
    std::filesystem::create_directory(kMeasurementLogFileName);
    const std::string failure = "Measurements.csv could not be written: Is a directory";
    StartContinuous("0");
    WaitForPoint(1);
    EXPECT_EQ(Status(), failure);
    EXPECT_EQ(Temperature(), "Temperature:   23.50 \xB0"
                             "C");
    EXPECT_EQ(Occurrences(failure + "\n"), 1u);
    WaitForPoint(2);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Occurrences(failure + "\n"), 1u);

    // The TID bank can no longer be read for one step: no point, no row, nothing said about the log.
    tag.SetReadFault(sim::BankTid, true);
    ASSERT_TRUE(WaitUntil([&] { return Status() == "Reading TID Bank - Error"; }, 30s));
    tag.SetReadFault(sim::BankTid, false);
    std::filesystem::remove(kMeasurementLogFileName);
    WaitForPoint(3);
    EXPECT_EQ(Status(), "Measurements.csv is written again");
    EXPECT_EQ(Occurrences("Measurements.csv is written again\n"), 1u);
    StopAfterNextStep();
    const std::vector<std::string> lines = Lines(ReadFile(kMeasurementLogFileName));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.size() - 1, Points() - 2) << "one row for each measurement since the log came back";
    EXPECT_EQ(Occurrences(failure + "\n"), 1u);
}

TEST_F(MeasurementLogTest, ListedLogIsChartedAndSavedAsCsv) {
    frame->m_notebook->SetSelection(2);
    EXPECT_FALSE(frame->m_buttonSaveLog->IsEnabled());
    EXPECT_EQ(Text(frame->m_buttonSaveLog), "Save Log as CSV\x85");
    EXPECT_TRUE(frame->m_chartLog->Series().Empty());

    frame->m_notebook->SetSelection(1);
    Run(frame->m_buttonConfigureTag);
    SwitchRfOn();
    tag.SetTemperature(20.0, 30.0); // warming through the load time: the log rises
    MeasureOnce("4");
    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->m_buttonSaveLog->IsEnabled()) << Results();

    const TagLog expected = CaptureTagLog(ImageOf(tag, true));
    ASSERT_GE(expected.listing.temperatures.size(), 4u);
    const std::vector<chart::Point>& points = frame->m_chartLog->Series().Points();
    ASSERT_EQ(points.size(), expected.listing.temperatures.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, i + 1);
        EXPECT_EQ(points[i].celsius, expected.listing.temperatures[i]);
    }
    EXPECT_GT(points.back().celsius, points.front().celsius);

    const std::string path = (workDir / "TagLog.csv").string();
    wxTEST_DIALOG(Click(frame->m_buttonSaveLog), wxExpectModal<wxFileDialog>(path));
    EXPECT_EQ(ReadFile(path), BuildTagLogCsv(expected));

    // A run that fails lists nothing: no chart, nothing to save.
    tag.SetPresent(false);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Results(), "Read EPC Bank - Error");
    EXPECT_FALSE(frame->m_buttonSaveLog->IsEnabled());
    EXPECT_TRUE(frame->m_chartLog->Series().Empty());
}

// The child half of the next test: measures continuously in the folder it is given until it is killed.
TEST_F(MeasurementLogTest, MeasuresUntilKilled) {
    const char* folder = std::getenv("TAGMETER_MEASURE_UNTIL_KILLED");
    if (folder == nullptr) {
        GTEST_SKIP() << "runs as the child of RowSurvivesKillingTheProgramRightAfterAStep";
    }
    std::filesystem::current_path(folder);
    StartContinuous("1");
    WaitUntil([] { return false; }, 120s);
    ADD_FAILURE() << "not killed";
}

TEST(MeasurementLogKill, RowSurvivesKillingTheProgramRightAfterAStep) {
    tooltest::TempFolder folder; // the child's own temporary folders go here too, so none outlives the test
    const std::string log = folder.Path() + "/" + kMeasurementLogFileName;
    tooltest::ChildProcess child(
        {"/proc/self/exe", "--gtest_filter=MeasurementLogTest.MeasuresUntilKilled"},
        {{"TAGMETER_MEASURE_UNTIL_KILLED", folder.Path()}, {"TMPDIR", folder.Path()}});
    ASSERT_TRUE(child.Started());
    // Killed the moment its first row is complete, as a crash or a pulled plug would end it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (Lines(ReadFile(log)).size() < 2 && std::chrono::steady_clock::now() < deadline &&
           !child.Wait(0ms)) {
        std::this_thread::sleep_for(1ms);
    }
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(10s), 128 + SIGKILL) << child.Output() << child.ErrorOutput();

    const std::vector<std::string> lines = Lines(ReadFile(log));
    ASSERT_GE(lines.size(), 2u) << child.Output() << child.ErrorOutput();
    EXPECT_EQ(lines[0], kMeasurementLogHeader);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(
            lines[i], std::regex(R"(\S+,23\.50,[0-9A-F]{4},)" + kMachineEpc + ",E23A 7112," + kReader + ",")))
            << lines[i];
    }
}

} // namespace
