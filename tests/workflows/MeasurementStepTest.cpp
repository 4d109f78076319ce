// The measurement step and the configuration against each serial reader's simulator: a row is a sample the
// tag logged in that very step, with the tag's EPC whatever ran before it, on the disk before its value
// shows; a step that cannot show its sample reports none and still stops the tag; the field powers the tag
// through every load time; a write counts only as the tag keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "AsciiReaderSim.h"
#include "BusReaderSim.h"
#include "CReader.h"
#include "CommandCodes.h"
#include "MeasurementFields.h"
#include "ReaderConnection.h"
#include "ReaderFixture.h"
#include "RecordingView.h"
#include "SimTag.h"
#include "SimulatedReader.h"
#include "WorkflowSupport.h"
#include "Workflows.h"

namespace {

using namespace workflows;
using sim::ReaderKind;

struct ReaderCase {
    const char* name;
    ReaderKind kind;
    int backend;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The METRATEC host program finds only EPCs that begin with E2.
sim::TagOptions TagFor(ReaderKind kind) {
    sim::TagOptions options;
    if (kind == ReaderKind::Metratec) {
        options.epc = {0xE200, 0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0A51};
    }
    return options;
}

// The EPC as the measurement rows hold it.
std::string MachineEpcOf(const sim::SimTag& tag) {
    std::string epc;
    char digits[4];
    for (const uint8_t byte : tag.EpcBytes()) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        epc += digits;
    }
    return epc;
}

// A reply as the simulated reader sends it; the script below may answer a request otherwise.
using ReplyBytes = std::vector<uint8_t>;
// What a script makes of a request: nothing sent (empty), or these bytes as its reply; std::nullopt leaves it
// to the simulated reader.
using ReplyScript =
    std::function<std::optional<ReplyBytes>(const std::string& command, const ReplyBytes& usual)>;

// An ASCII reader whose replies to chosen commands a test puts in place, as the bus reader's script does.
template <typename Sim> class ScriptedSim : public Sim {
public:
    explicit ScriptedSim(sim::SimTag& tag) : Sim(tag) {}
    ~ScriptedSim() override { this->Stop(); }
    void SetScript(ReplyScript script) {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }

protected:
    ReplyBytes Reply(const std::string& command) override {
        ReplyBytes usual = Sim::Reply(command);
        std::lock_guard lock(m_mutex);
        if (m_script) {
            if (std::optional<ReplyBytes> scripted = m_script(command, usual)) {
                return *scripted;
            }
        }
        return usual;
    }

private:
    std::mutex m_mutex;
    ReplyScript m_script;
};

class MeasurementStepTest : public testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tagmeter-step-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir = pattern;
        switch (GetParam().kind) {
        case ReaderKind::Tervik:
        case ReaderKind::Harting: {
            sim::BusReaderOptions options;
            options.framing =
                GetParam().kind == ReaderKind::Tervik ? sim::BusFraming::Tarnet : sim::BusFraming::Harting;
            bus = std::make_unique<sim::BusReaderSim>(tag, options);
            ASSERT_TRUE(bus->Start());
            MapComPorts({bus->DevicePath()});
            break;
        }
        case ReaderKind::Scemtec:
            scemtec = new ScriptedSim<sim::ScemtecSim>(tag);
            ascii.reset(scemtec);
            break;
        case ReaderKind::Metratec:
            scriptedMetratec = new ScriptedSim<sim::MetratecSim>(tag);
            metratec = scriptedMetratec;
            ascii.reset(metratec);
            break;
        }
        if (ascii) {
            ASSERT_TRUE(ascii->Start());
            MapComPorts({ascii->DevicePath()});
        }
        // The readers' own pauses (the 20 s of a reader without a trigger) pass at once.
        reader.SetPause([](std::chrono::milliseconds) { return true; });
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

    // The field as the simulators see it: the tag powered, and the bus readers triggered, the METRATEC
    // reader's carrier on.
    bool FieldOn() const {
        return tag.FieldPowered() && (!bus || bus->Triggered()) && (!metratec || metratec->CarrierOn());
    }

    // The command words the tag received since `mark` of them.
    std::vector<uint16_t> CommandsSince(size_t mark) const {
        const std::vector<uint16_t> all = tag.CommandWords();
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }

    std::filesystem::path workDir;
    sim::SimTag tag{TagFor(GetParam().kind)};
    std::unique_ptr<sim::BusReaderSim> bus;
    std::unique_ptr<sim::AsciiReaderSim> ascii;
    sim::MetratecSim* metratec = nullptr; // the same simulator as `ascii` for METRATEC
    ScriptedSim<sim::ScemtecSim>* scemtec = nullptr;
    ScriptedSim<sim::MetratecSim>* scriptedMetratec = nullptr;
    CollectingConsole console;
    CReader reader{&console};
    CWorkflowState state;
    RecordingView view;
    CTagWorkflows workflows{reader, state, view};
};

constexpr uint16_t kStart = CTagImage::TAG_CMD_START;
constexpr uint16_t kStop = CTagImage::TAG_CMD_STOP;

// A series with a results run in the middle: each row is the sample the tag logged in that step (never an
// earlier step's), names the tag, and reaches the view before the temperature shows; the field stays on
// through every load time, and the tag's log keeps its sample times after the results run.
TEST_P(MeasurementStepTest, EveryRowIsTheSampleTheTagLoggedInItsStep) {
    // As tagmeter-cli measures: the field on, one inventory for the rows' EPC, then the steps.
    const std::string epc = MachineEpcOf(tag);
    ASSERT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    ASSERT_EQ(FindTag(reader, state), 0);
    EXPECT_EQ(state.m_tagEpc, epc);

    std::vector<bool> fieldInLoadTime;
    view.onWait = [&](int) { fieldInLoadTime.push_back(FieldOn()); };
    const double temperatures[] = {21.5, 22.0, 22.5, 23.0};
    for (size_t step = 0; step < std::size(temperatures); ++step) {
        SCOPED_TRACE(step);
        if (step == 2) {
            // The report gives the EPC text another form: the rows after it keep the tag's EPC.
            ASSERT_TRUE(workflows.results.Run((workDir / kMemoryDumpFileName).string()).read);
        }
        tag.SetTemperature(temperatures[step]);
        const size_t shown = view.events.size();
        const MeasurementRecord record = workflows.measurement.Step(1000);
        ASSERT_TRUE(record.Succeeded()) << MeasurementFailureText(record.failure) << "\n" << console.All();

        const std::vector<sim::LogCycle> cycles = tag.LogCycles();
        ASSERT_FALSE(cycles.empty());
        EXPECT_EQ(cycles.back().end, sim::LogCycle::End::Stopped);
        EXPECT_EQ(record.raw, cycles.back().measurementWord);
        ASSERT_GE(cycles.back().samples.size(), 2u);
        ASSERT_TRUE(record.celsius);
        EXPECT_DOUBLE_EQ(*record.celsius, temperatures[step]);
        EXPECT_EQ(record.epc, epc);

        ASSERT_EQ(view.kept.size(), step + 1);
        EXPECT_EQ(view.kept.back().raw, record.raw);
        const std::vector<std::string> order(view.events.begin() + static_cast<long>(shown),
                                             view.events.end());
        const std::vector<std::string> expected = {"shown ", "shown ", "kept",
                                                   "shown " + FormatMeasurementTime(LocalTime(record.time)),
                                                   "shown " + FormatTemperature(*record.celsius)};
        EXPECT_EQ(order, expected);
    }
    EXPECT_EQ(fieldInLoadTime, std::vector<bool>(std::size(temperatures), true));

    // The log of the last step, listed by a results run, is timed by its start.
    view.onWait = nullptr;
    ASSERT_TRUE(workflows.results.Run((workDir / kMemoryDumpFileName).string()).read);
    ASSERT_TRUE(state.m_logStart);
    TagLog log = CaptureTagLog(state);
    TimeLogSamples(log, state.m_logCounter, *state.m_logStart);
    ASSERT_FALSE(log.times.empty());
    EXPECT_TRUE(log.times[0]);

    ASSERT_EQ(workflows.measurement.SwitchRf(false).state, CMeasurementCycle::RfSwitch::SwitchedOff);
    if (metratec != nullptr) {
        EXPECT_FALSE(metratec->CarrierOn());
        EXPECT_FALSE(tag.FieldPowered());
    }
}

// Each way a step can fail to show that its sample is the tag's of this step: no value, no row, the failure
// named, the stop command sent all the same, the field left on for the next step, which measures.
TEST_P(MeasurementStepTest, StepThatCannotShowItsSampleReportsNoneAndStillStopsTheTag) {
    struct Case {
        const char* name;
        std::function<void(bool on)> fault;
        MeasurementFailure failure;
        int32_t result; // 0: any failure of the reader
        std::vector<uint16_t> commands;
    };
    // A refused write is tried as often as the reader tries a write.
    std::vector<uint16_t> refused(CReader::kAttempts, kStart);
    refused.insert(refused.end(), CReader::kAttempts, kStop);
    const Case cases[] = {
        {"start refused", [&](bool on) { tag.SetWriteFault(sim::BankTid, CTagImage::TID_WORD_COMMAND, on); },
         MeasurementFailure::StartCommand, 0, refused},
        {"start not taken",
         [&](bool on) { tag.SetIgnoredCommand(kStart, on); },
         MeasurementFailure::StartCommand,
         kResultNotTaken,
         {kStart, kStart, kStop}},
        {"stop not taken",
         [&](bool on) { tag.SetIgnoredCommand(kStop, on); },
         MeasurementFailure::StopCommand,
         kResultNotTaken,
         {kStart, kStop, kStop}},
        {"TID read fails",
         [&](bool on) { tag.SetReadFault(sim::BankTid, on); },
         MeasurementFailure::TidRead,
         0,
         {kStart, kStop}},
        // The configuration changes during the load time: the TID words after the stop are not those the
        // start was proved with.
        {"TID words of another read",
         [&](bool on) {
             view.onWait = on ? std::function<void(int)>([&](int) {
                 tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_STARTUP_TIME, 0x0005);
             })
                              : nullptr;
             if (!on) {
                 tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_STARTUP_TIME, 0x0000);
             }
         },
         MeasurementFailure::TidRead,
         kResultOtherTag,
         {kStart, kStop}},
    };
    ASSERT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = tag.CommandWords().size();
        c.fault(true);
        const MeasurementRecord record = workflows.measurement.Step(0);
        c.fault(false);
        EXPECT_EQ(record.failure, c.failure);
        if (c.result != 0) {
            EXPECT_EQ(record.result, c.result);
        } else {
            EXPECT_NE(record.result, 0);
        }
        EXPECT_FALSE(record.celsius);
        EXPECT_TRUE(view.kept.empty());
        EXPECT_TRUE(CMeasurementCycle::SequenceGoesOn(record));
        EXPECT_EQ(CommandsSince(mark), c.commands);
        EXPECT_TRUE(FieldOn());
        EXPECT_EQ(view.Last(ViewField::MonitorStatus), MeasurementFailureText(c.failure));
        // The tag the stop reached logs no more; the one that ignored it is stopped now.
        if (c.failure == MeasurementFailure::StopCommand) {
            ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_COMMAND, kStop));
        }
        EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_STATUS) & CTagImage::STATUS_LOGGING_ACTIVE, 0u);
    }
    const MeasurementRecord record = workflows.measurement.Step(0);
    EXPECT_TRUE(record.Succeeded()) << MeasurementFailureText(record.failure);
    EXPECT_EQ(view.kept.size(), 1u);
}

// A tag without room for its log counts no sample: no error, the date and "Stopped with no Count" show, the
// RESERVED bank is not read, and the row keeps the date with no temperature.
TEST_P(MeasurementStepTest, StepWhoseTagLoggedNoSampleKeepsADateWithoutAValue) {
    ASSERT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    ASSERT_TRUE(tag.WriteWord(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE, 0x0000));
    const size_t mark = tag.CommandWords().size();
    const size_t consoleMark = console.texts.size();
    const MeasurementRecord record = workflows.measurement.Step(0);
    EXPECT_TRUE(record.Succeeded()) << MeasurementFailureText(record.failure);
    EXPECT_FALSE(record.celsius);
    EXPECT_EQ(CommandsSince(mark), (std::vector<uint16_t>{kStart, kStop}));
    EXPECT_EQ(view.Last(ViewField::Temperature), "Stopped with no Count");
    EXPECT_NE(view.Last(ViewField::MeasurementTime), "");
    for (size_t i = consoleMark; i < console.texts.size(); ++i) {
        EXPECT_EQ(console.texts[i].find("Tag Read Bank 00"), std::string::npos);
    }
    ASSERT_EQ(view.kept.size(), 1u);
    EXPECT_FALSE(view.kept.back().celsius);
}

// A configuration word that the tag refuses or does not keep fails the configuration with that word's text,
// whatever the write's reply said; the words after it are not written.
TEST_P(MeasurementStepTest, ConfigurationWordThatTheTagDoesNotKeepIsAnError) {
    struct Case {
        int word;
        sim::WriteFault fault;
        const char* status;
    };
    const Case cases[] = {
        {CTagImage::TID_WORD_LOG_SIZE, sim::WriteFault::Unkept, "Writing Average - Error"},
        {CTagImage::TID_WORD_STARTUP_TIME, sim::WriteFault::Unkept, "Writing Starttime - Error"},
        {CTagImage::TID_WORD_LOG_INTERVAL, sim::WriteFault::Refused, "Writing Intervalltime - Error"},
        {CTagImage::TID_WORD_LOG_SIZE, sim::WriteFault::Refused, "Writing Average - Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Words that differ from what the configuration writes, so that a word not kept shows.
        for (const int word : {CTagImage::TID_WORD_LOG_SIZE, CTagImage::TID_WORD_STARTUP_TIME,
                               CTagImage::TID_WORD_LOG_INTERVAL}) {
            ASSERT_TRUE(tag.WriteWord(sim::BankTid, word, 0x0020));
        }
        tag.SetWriteFault(sim::BankTid, c.word, c.fault);
        const CTagConfiguration::Outcome outcome = workflows.configuration.Run();
        tag.SetWriteFault(sim::BankTid, c.word, sim::WriteFault::None);
        EXPECT_FALSE(outcome.configured);
        EXPECT_FALSE(state.m_tagConfigured);
        EXPECT_EQ(view.Last(ViewField::MonitorStatus), c.status);
        if (c.fault == sim::WriteFault::Unkept) {
            EXPECT_EQ(outcome.result, kResultNotKept);
            char line[128];
            std::snprintf(
                line, sizeof line,
                "  Word %03X of bank 02 reads 0020 after %04X was written: the tag did not keep it\n", c.word,
                c.word == CTagImage::TID_WORD_LOG_SIZE ? CTagImage::CONFIG_LOG_SIZE_WORD : 0);
            EXPECT_TRUE(console.Has(line)) << console.All();
        } else {
            EXPECT_NE(outcome.result, 0);
        }
        EXPECT_EQ(tag.Word(sim::BankTid, c.word), 0x0020);
        for (int later = c.word + 1; later <= CTagImage::TID_WORD_LOG_INTERVAL; ++later) {
            EXPECT_EQ(tag.Word(sim::BankTid, later), 0x0020) << later;
        }
    }
    EXPECT_TRUE(workflows.configuration.Run().configured);
    EXPECT_EQ(tag.Word(sim::BankTid, CTagImage::TID_WORD_LOG_SIZE), CTagImage::CONFIG_LOG_SIZE_WORD);
}

// A reader that answers the requests after a late one first: whichever request of a step the late reply falls
// on, and whichever later request it then arrives at, a row is only ever the sample the tag logged in its own
// step (each step at a temperature of its own), and a step that cannot show that keeps no row.
TEST_P(MeasurementStepTest, EveryRowIsItsStepsSampleWhicheverReplyIsOvertaken) {
    using namespace std::chrono_literals;
    ASSERT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    ASSERT_EQ(FindTag(reader, state), 0);
    const auto setFaults = [&](const sim::LineFaults& faults) {
        if (bus) {
            bus->SetLineFaults(faults);
        } else {
            ascii->SetLineFaults(faults);
        }
    };
    // Beyond the replies of one step, the late one falls on the next step's.
    constexpr int kRepliesToHit = 14;
    constexpr int kStepsPerReply = 2;
    int steps = 0;
    int measured = 0;
    for (int late = 1; late <= kRepliesToHit; ++late) {
        setFaults({.lateEvery = late, .lateBy = 2500ms, .lateTimes = 1, .lateOvertakes = true});
        for (int step = 0; step < kStepsPerReply; ++step, ++steps) {
            SCOPED_TRACE(testing::Message() << "late reply " << late << ", step " << step);
            const double celsius = 20.0 + 0.5 * (steps % 16);
            tag.SetTemperature(celsius);
            const size_t cyclesBefore = tag.LogCycles().size();
            const size_t keptBefore = view.kept.size();
            const MeasurementRecord record = workflows.measurement.Step(1000);
            const std::vector<sim::LogCycle> cycles = tag.LogCycles();
            // The cycle the step's stop command ended, if the tag took one.
            const sim::LogCycle* stopped = nullptr;
            for (size_t i = cyclesBefore; i < cycles.size(); ++i) {
                stopped = cycles[i].end == sim::LogCycle::End::Stopped ? &cycles[i] : stopped;
            }
            if (!record.Succeeded()) {
                EXPECT_NE(record.result, 0);
                EXPECT_EQ(view.kept.size(), keptBefore) << "a row of a failed step";
                continue;
            }
            ++measured;
            ASSERT_NE(stopped, nullptr) << "a value from a step whose log the tag did not stop";
            ASSERT_TRUE(record.celsius) << "no count from a tag that logged";
            EXPECT_EQ(record.raw, stopped->measurementWord);
            EXPECT_DOUBLE_EQ(*record.celsius, celsius);
            ASSERT_EQ(view.kept.size(), keptBefore + 1);
            EXPECT_EQ(view.kept.back().raw, record.raw);
        }
    }
    setFaults({});
    // A late reply costs a step now and then, never most of them.
    EXPECT_GE(measured, steps * 3 / 4) << console.All();
}

// The RESERVED read of one step gets its reply late, and that reply comes as the one to the next step's
// RESERVED read, while the next step's own reply is later still: taken, the next row would show the earlier
// step's temperature. A script of the simulated reader puts the replies on exactly those requests.
TEST_P(MeasurementStepTest, ReplyOfTheStepBeforeIsNeverTheNextStepsRow) {
    ASSERT_EQ(workflows.measurement.SwitchRf(true).state, CMeasurementCycle::RfSwitch::SwitchedOn);
    ASSERT_EQ(FindTag(reader, state), 0);
    std::mutex mutex;
    int reads = 0;
    ReplyBytes earlier;
    // Of the requests that read RESERVED words 8 to 10: the first gets no reply in time, the second's is the
    // one that comes late to the next step, the third gets it.
    const auto script = [&](const ReplyBytes& usual) -> std::optional<ReplyBytes> {
        std::lock_guard lock(mutex);
        switch (++reads) {
        case 1:
            return ReplyBytes{};
        case 2:
            earlier = usual;
            return std::nullopt;
        case 3:
            return earlier;
        default:
            return std::nullopt;
        }
    };
    if (bus) {
        // A tag function that reads them: type, ID length, ID, then read, byte address 16, bank 0, 6 bytes.
        bus->SetScript([&](const sim::BusRequest& request) -> std::optional<sim::BusBytes> {
            const auto data = request.Data();
            if (request.Command() != tarnet::kCmdTagFunction || data.size() < 2 ||
                data.size() < 2u + data[1] + 5) {
                return std::nullopt;
            }
            const auto function = data.subspan(2u + data[1]);
            if (function[0] != 0x10 || function[1] != 16 || function[2] != 0 ||
                function[3] != sim::BankReserved || function[4] != 6) {
                return std::nullopt;
            }
            std::vector<uint16_t> words;
            sim::BusBytes usual = {tarnet::kCmdTagFunction, sim::kBusStatusOk, 0x00, 6};
            EXPECT_TRUE(tag.ReadWords(sim::BankReserved, 8, 3, words));
            for (const uint16_t word : words) {
                usual.push_back(static_cast<uint8_t>(word >> 8));
                usual.push_back(static_cast<uint8_t>(word));
            }
            return script(usual);
        });
    } else {
        const std::string command = metratec != nullptr ? "RDT SSL RES 8 3" : "4F38n0000802";
        const auto reply = [&, command](const std::string& asked, const ReplyBytes& usual) {
            return asked == command ? script(usual) : std::nullopt;
        };
        if (scemtec != nullptr) {
            scemtec->SetScript(reply);
        } else {
            scriptedMetratec->SetScript(reply);
        }
    }
    tag.SetTemperature(21.0);
    const MeasurementRecord first = workflows.measurement.Step(200);
    ASSERT_TRUE(first.Succeeded()) << MeasurementFailureText(first.failure) << "\n" << console.All();
    ASSERT_TRUE(first.celsius);
    EXPECT_DOUBLE_EQ(*first.celsius, 21.0);
    tag.SetTemperature(23.0);
    const MeasurementRecord second = workflows.measurement.Step(200);
    EXPECT_GE(reads, 3) << "the late reply was never asked for";
    if (second.Succeeded()) {
        ASSERT_TRUE(second.celsius);
        EXPECT_DOUBLE_EQ(*second.celsius, 23.0) << "the row of the step before";
        EXPECT_EQ(second.raw, tag.LogCycles().back().measurementWord);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SerialReaders, MeasurementStepTest,
    testing::Values(ReaderCase{"Tervik", ReaderKind::Tervik, CReader::BackendTervik},
                    ReaderCase{"Harting", ReaderKind::Harting, CReader::BackendHarting},
                    ReaderCase{"Scemtec", ReaderKind::Scemtec, CReader::BackendScemtec},
                    ReaderCase{"Metratec", ReaderKind::Metratec, CReader::BackendMetratec}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

} // namespace
