// What users keep of a session, through the window against the simulated Tervik reader: the measurement log
// written as the steps come (and kept when the program is killed), the session chart, and the listed tag log
// as a chart and a CSV file.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <regex>
#include <thread>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "BusReaderSim.h"
#include "ChildProcess.h"
#include "MeasurementLog.h"
#include "PlainStatistics.h"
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
    const std::time_t pressed = std::time(nullptr);
    MeasureOnce("4");
    const std::time_t measured = std::time(nullptr);
    // The page as the user sees it after a measurement: its fields at their whole height, the statistics
    // beside the chart, and the chart still at its least size in the window as it opened.
    guitest::Pump(500ms);
    EXPECT_GE(frame->m_chartMeasurements->GetSize().y, frame->m_chartMeasurements->GetMinSize().y);
    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    ASSERT_TRUE(frame->m_buttonSaveLog->IsEnabled()) << Results();

    // The log this run began: its first sample is timed by the start command, the others (a log without an
    // interval samples at the tag's own pace) are not.
    TagLog expected = CaptureTagLog(ImageOf(tag, true));
    ASSERT_TRUE(frame->m_listedLog);
    expected.times = frame->m_listedLog->times;
    ASSERT_EQ(expected.times.size(), expected.listing.temperatures.size());
    ASSERT_TRUE(expected.times[0]);
    EXPECT_GE(*expected.times[0], pressed);
    EXPECT_LE(*expected.times[0], measured - 4);
    for (size_t i = 1; i < expected.times.size(); ++i) {
        EXPECT_FALSE(expected.times[i]) << "sample " << i + 1;
    }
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
    const std::string csv = ReadFile(path);
    const std::string statistics = "# Count: " + std::to_string(expected.listing.temperatures.size()) + "\n";
    ASSERT_NE(csv.find(statistics), std::string::npos) << csv;
    // The statistics come between the tag's lines and the rows, which stay as they were.
    EXPECT_EQ(csv.substr(0, csv.find(statistics)), BuildTagLogCsv(expected).substr(0, csv.find(statistics)));
    EXPECT_EQ(csv.substr(csv.find("sample,celsius,raw,time\n")),
              BuildTagLogCsv(expected).substr(BuildTagLogCsv(expected).find("sample,celsius,raw,time\n")));

    // A run that fails lists nothing: no chart, nothing to save.
    tag.SetPresent(false);
    Run(frame->m_buttonGetMonitorResults);
    EXPECT_EQ(Results(), "Read EPC Bank - Error");
    EXPECT_FALSE(frame->m_buttonSaveLog->IsEnabled());
    EXPECT_TRUE(frame->m_chartLog->Series().Empty());
}

// "%.2f", as the statistics show a temperature.
std::string Fixed(double celsius) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", celsius);
    return text;
}

using plainstats::MeanAndSpread;

std::string Label(const wxStaticText* text) {
    return cp1252::FromWx(text->GetLabel());
}

// A session with a reference and limits: each measurement's error in the log, the statistics beside the chart
// and the points beyond the limits marked, all as the tag's raw samples give them; then the tag's log with
// its statistics, and the dump it wrote reopened without a reader to the same report.
TEST_F(MeasurementLogTest, ReferenceAndLimitsGiveErrorsStatisticsAndExcursions) {
    frame->m_notebook->SetSelection(1);
    Type(frame->m_textCtrlReference, "21,5"); // a decimal comma is taken too
    Type(frame->m_textCtrlLowerLimit, "22");
    Type(frame->m_textCtrlUpperLimit, "24.5");
    const double temperatures[] = {23.5, 25.0, 21.0};
    std::vector<double> celsius;
    tag.SetTemperature(temperatures[0]);
    StartContinuous("1");
    for (size_t step = 0; step < 3; ++step) {
        WaitForPoint(step + 1);
        // Calibration 2D32: 0.50 degrees per step from -45; the measurement is the mean of its two samples.
        const uint16_t raw = tag.Word(sim::BankReserved, CTagImage::RESERVED_MEASUREMENT_WORD);
        celsius.push_back(((raw & 0xFF) + (raw >> 8)) * 0.5 / 2 - 45);
        if (step == 1) {
            Click(frame->m_checkBoxContinuous);
        }
        if (step < 2) {
            tag.SetTemperature(temperatures[step + 1]);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return frame->m_buttonStartMeasurement->IsEnabled(); }, 40s));

    std::vector<double> errors;
    for (const double c : celsius) {
        errors.push_back(c - 21.5);
    }
    const std::vector<std::string> rows = Lines(ReadFile(kMeasurementLogFileName));
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i + 1].substr(rows[i + 1].rfind(',') + 1), Fixed(errors[i])) << rows[i + 1];
    }
    const auto [mean, spread] = MeanAndSpread(celsius);
    const auto [errorMean, errorSpread] = MeanAndSpread(errors);
    const std::string degrees = " \xB0"
                                "C";
    const std::string shown = Label(frame->m_staticTextMeasurementStatistics);
    for (const std::string& line :
         {std::string("Count: 3"),
          "Min: " + Fixed(*std::min_element(celsius.begin(), celsius.end())) + degrees +
              "   Max: " + Fixed(*std::max_element(celsius.begin(), celsius.end())) + degrees,
          "Mean: " + Fixed(mean) + degrees + "   SD: " + Fixed(spread) + degrees,
          "Error mean: " + std::string(errorMean >= 0 ? "+" : "") + Fixed(errorMean) + degrees +
              "   SD: " + Fixed(errorSpread) + degrees + " (3)",
          "Limits: 22.00 .. 24.50" + degrees}) {
        EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << "\n" << shown;
    }
    std::vector<size_t> outside;
    size_t excursions = 0;
    for (size_t i = 0; i < celsius.size(); ++i) {
        if (celsius[i] < 22 || celsius[i] > 24.5) {
            excursions +=
                outside.empty() || outside.back() + 1 != i || (celsius[i] > 24.5) != (celsius[i - 1] > 24.5);
            outside.push_back(i);
        }
    }
    EXPECT_EQ(outside, (std::vector<size_t>{1, 2})) << "25.0 lies above, 21.0 below";
    EXPECT_EQ(frame->m_chartMeasurements->OutsidePoints(), outside);
    EXPECT_NE(shown.find("Outside: 2 (" + std::to_string(excursions) + " excursions)"), std::string::npos)
        << shown;

    // The tag's log, against the same limits.
    frame->m_notebook->SetSelection(2);
    Run(frame->m_buttonGetMonitorResults);
    const std::string report = Results();
    const TagLog log = CaptureTagLog(ImageOf(tag, true));
    ASSERT_FALSE(log.listing.temperatures.empty());
    std::vector<size_t> logOutside;
    for (size_t i = 0; i < log.listing.temperatures.size(); ++i) {
        if (log.listing.temperatures[i] < 22 || log.listing.temperatures[i] > 24.5) {
            logOutside.push_back(i);
        }
    }
    EXPECT_EQ(frame->m_chartLog->OutsidePoints(), logOutside);
    const std::string logShown = Label(frame->m_staticTextLogStatistics);
    const auto [logMean, logSpread] = MeanAndSpread(log.listing.temperatures);
    EXPECT_EQ(logShown.rfind("Tag log\nCount: " + std::to_string(log.listing.temperatures.size()) + "\n", 0),
              0u)
        << logShown;
    EXPECT_NE(logShown.find("Mean: " + Fixed(logMean) + degrees + "   SD: " + Fixed(logSpread) + degrees),
              std::string::npos)
        << logShown;
    EXPECT_NE(logShown.find("Outside: " + std::to_string(logOutside.size()) + " ("), std::string::npos)
        << logShown;

    // A failed run empties the page; the dump written before brings the same report back.
    tag.SetPresent(false);
    Run(frame->m_buttonGetMonitorResults);
    ASSERT_EQ(Results(), "Read EPC Bank - Error");
    ASSERT_TRUE(frame->m_chartLog->Series().Empty());
    frame->m_notebook->SetSelection(0);
    const std::string dump = (workDir / kMemoryDumpFileName).string();
    wxTEST_DIALOG(guitest::ChooseMenuItem(frame->m_menuItemOpenDump), wxExpectModal<wxFileDialog>(dump));
    WaitIdle();
    EXPECT_EQ(frame->m_notebook->GetSelection(), 2);
    EXPECT_EQ(Results(), report);
    EXPECT_EQ(frame->m_chartLog->Series().Points().size(), log.listing.temperatures.size());
    EXPECT_EQ(Label(frame->m_staticTextLogStatistics), logShown);
    EXPECT_TRUE(frame->m_buttonSaveLog->IsEnabled());

    // A damaged one says so once and changes nothing.
    const std::string bytes = ReadFile(dump);
    const std::string cut = (workDir / "cut.txt").string();
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 10);
    wxTEST_DIALOG(guitest::ChooseMenuItem(frame->m_menuItemOpenDump), wxExpectModal<wxFileDialog>(cut),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    WaitIdle();
    EXPECT_EQ(Results(), report);
    EXPECT_EQ(Label(frame->m_staticTextLogStatistics), logShown);
    EXPECT_EQ(Occurrences(cut + " is not a memory dump written by this program: "), 1u) << Console();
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
