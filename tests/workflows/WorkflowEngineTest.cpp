// The shared workflows without a window: a reader object on a simulated bus reader, a view that records what
// the workflows show, the tag image checked against the simulated tag.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "BusReaderSim.h"
#include "CReader.h"
#include "MonitorReport.h"
#include "ReaderConnection.h"
#include "ReaderFixture.h"
#include "ReaderResults.h"
#include "RecordingView.h"
#include "SimTag.h"
#include "Workflows.h"

namespace {

using namespace workflows;

struct BusCase {
    const char* name;
    int backend;
    sim::BusFraming framing;
};

void PrintTo(const BusCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkflowEngineTest : public testing::TestWithParam<BusCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tagmeter-engine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir = pattern;
        tag.SetTemperature(23.5);
        sim::BusReaderOptions options;
        options.framing = GetParam().framing;
        simulator = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(simulator->Start());
        MapComPorts({simulator->DevicePath()});

        reader.SetBusAddresses({.device = kDefaultDeviceAddress, .pc = kDefaultPcAddress});
        reader.SelectScan(GetParam().backend);
        ASSERT_TRUE(ScanAllPorts(reader, [] { return true; }));
        FinishConnection(reader);
        ASSERT_EQ(reader.GetBackend(), GetParam().backend);
        state.m_connected = true;
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    }

    std::string Dump() const { return (workDir / kMemoryDumpFileName).string(); }

    std::filesystem::path workDir;
    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> simulator;
    CollectingConsole console;
    CReader reader{&console};
    CWorkflowState state;
    RecordingView view;
    CTagWorkflows workflows{reader, state, view};
};

TEST_P(WorkflowEngineTest, MeasurementRecordsAndResultsMatchTheTag) {
    workflows.inventory.Start();
    const CInventoryWorkflow::Outcome found = workflows.inventory.Step(false);
    EXPECT_TRUE(found.found && found.tidRead);
    EXPECT_EQ(view.Last(ViewField::Tid), "E2 3A 71 12");
    EXPECT_EQ(view.icons[ViewField::Epc], TagIcon::Found);
    EXPECT_EQ(view.progress, std::make_pair(2, 2));

    EXPECT_TRUE(workflows.configuration.Run().configured);
    EXPECT_TRUE(state.m_tagConfigured);

    EXPECT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    EXPECT_EQ(view.rfStates, std::vector<bool>{true});
    const std::time_t before = std::time(nullptr);
    const MeasurementRecord record = workflows.measurement.Step(1000);
    ASSERT_TRUE(record.Succeeded()) << MeasurementFailureText(record.failure);
    EXPECT_EQ(record.raw, tag.Word(sim::BankReserved, CTagImage::RESERVED_MEASUREMENT_WORD));
    ASSERT_TRUE(record.celsius.has_value());
    EXPECT_DOUBLE_EQ(*record.celsius, 23.5);
    EXPECT_GE(record.time, before);
    EXPECT_LE(record.time, std::time(nullptr));
    EXPECT_EQ(record.tidText, "E23A 7112");
    EXPECT_EQ(record.epcText, view.Last(ViewField::Epc));
    EXPECT_EQ(record.epc, "300833B2DDD9014000000A51");
    char readerName[CReader::kTextSize] = {};
    reader.GetReaderName(readerName);
    EXPECT_EQ(record.readerName, readerName);
    EXPECT_FALSE(record.readerName.empty());
    ASSERT_EQ(view.records.size(), 1u);
    EXPECT_EQ(view.records[0].raw, record.raw);
    EXPECT_EQ(view.Last(ViewField::Temperature), "Temperature:   23.50 \xB0"
                                                 "C");

    const CMonitorResults::Outcome results = workflows.results.Run(Dump());
    ASSERT_TRUE(results.read) << results.failure;
    EXPECT_TRUE(results.dumpError.empty());
    std::ifstream in(Dump(), std::ios::binary);
    const std::string dump{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(dump, BuildMemoryDump(state));
    for (int word = 0; word < CTagImage::TID_WORD_COUNT; ++word) {
        EXPECT_EQ(state.m_tidWords[word], tag.Word(sim::BankTid, word)) << word;
    }
    EXPECT_EQ(view.Last(ViewField::Results), results.report);

    EXPECT_EQ(workflows.measurement.SwitchRf(false).state, CMeasurementCycle::RfSwitch::SwitchedOff);
    EXPECT_FALSE(state.m_rfOn);
}

// A reader that stopped answering: the field switch and "Reader Default" say so instead of reporting success,
// and a measurement names the step that failed.
TEST_P(WorkflowEngineTest, ReaderThatStoppedAnsweringIsReportedAsAnError) {
    EXPECT_TRUE(workflows.inventory.ReaderDefault());
    EXPECT_EQ(view.Last(ViewField::Epc), "Reader set to default status");

    simulator->Stop();
    const CMeasurementCycle::RfOutcome rf = workflows.measurement.SwitchRf(true);
    EXPECT_EQ(rf.state, CMeasurementCycle::RfSwitch::Failed);
    EXPECT_NE(rf.result, 0);
    EXPECT_EQ(view.Last(ViewField::MonitorStatus), "Antenna Power On - Error");
    EXPECT_FALSE(state.m_rfOn);
    EXPECT_TRUE(view.rfStates.empty());

    EXPECT_FALSE(workflows.inventory.ReaderDefault());
    EXPECT_EQ(view.Last(ViewField::Epc), "Reader Reset - Error");
    EXPECT_EQ(view.icons[ViewField::Epc], TagIcon::Fail);

    const MeasurementRecord record = workflows.measurement.Step(0);
    EXPECT_EQ(record.failure, MeasurementFailure::StartCommand);
    EXPECT_NE(record.result, 0);
    EXPECT_TRUE(CMeasurementCycle::SequenceGoesOn(record));
    EXPECT_FALSE(record.celsius.has_value());
    EXPECT_EQ(view.Last(ViewField::MonitorStatus), "Start Monitor - Error");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, WorkflowEngineTest,
    testing::Values(BusCase{"Tervik", CReader::BackendTervik, sim::BusFraming::Tarnet},
                    BusCase{"Harting", CReader::BackendHarting, sim::BusFraming::Harting}),
    [](const testing::TestParamInfo<BusCase>& info) { return std::string(info.param.name); });

// Without a reader every workflow says so and sends nothing.
TEST(WorkflowEngine, NotConnected) {
    CollectingConsole console;
    CReader reader(&console);
    CWorkflowState state;
    RecordingView view;
    CTagWorkflows workflows(reader, state, view);

    EXPECT_FALSE(workflows.configuration.Run().configured);
    EXPECT_EQ(view.Last(ViewField::MonitorStatus), "No Reader connected");
    EXPECT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::NotConnected);
    EXPECT_FALSE(state.m_rfOn);
    const MeasurementRecord record = workflows.measurement.Step(0);
    EXPECT_EQ(record.failure, MeasurementFailure::NotConnected);
    EXPECT_FALSE(CMeasurementCycle::SequenceGoesOn(record));
    EXPECT_FALSE(workflows.inventory.ReaderDefault());
    EXPECT_EQ(view.Last(ViewField::Epc), "Reader Reset - Error");
    const CMonitorResults::Outcome results = workflows.results.Run("/nonexistent/MemoryDump.txt");
    EXPECT_FALSE(results.read);
    EXPECT_EQ(view.Last(ViewField::Results), "No Reader connected");
    EXPECT_TRUE(console.texts.empty()) << console.All();
}

} // namespace
