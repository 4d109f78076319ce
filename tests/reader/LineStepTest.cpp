// Replies out of step with their requests, at each reader's line rate: a reply that comes after its exchange
// gave up (also after the replies to the requests that followed it), or a reply sent twice, must never pass
// as the reply of a later request. Whole banks of words made of the bytes that frame formats reserve, read as
// the workflows read them, give the simulated tag's words or a clear failure, and the reader recovers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "CReader.h"
#include "ReaderFixture.h"
#include "SimulatedReader.h"

namespace {

using namespace std::chrono_literals;

struct SerialReader {
    const char* name;
    sim::ReaderKind kind;
    int number;
    // One read of 8 USER words from word 0 as the backend sends it: the exchange's byte count.
    int32_t (*readRequest)(CReader& reader);
    bool unstuffedReplies;
};

void PrintTo(const SerialReader& r, std::ostream* os) {
    *os << r.name;
}

const SerialReader kReaders[] = {
    {"Scemtec", sim::ReaderKind::Scemtec, CReader::BackendScemtec, ScemtecRead, false},
    {"Harting", sim::ReaderKind::Harting, CReader::BackendHarting, HartingRead, false},
    {"HartingUnstuffed", sim::ReaderKind::Harting, CReader::BackendHarting, HartingRead, true},
    {"Metratec", sim::ReaderKind::Metratec, CReader::BackendMetratec, MetratecRead, false},
};

struct StepFault {
    const char* name;
    sim::LineFaults faults;
    // A read may fail with its code and console line rather than give all the words.
    bool mayFail = false;
};

// The reader takes 30 ms for each answer, longer than the quiet asked of a line behind a reply: a copy that
// comes before the next reply is not told apart by its timing alone.
constexpr auto kWork = 30ms;
const StepFault kFaults[] = {
    {"LateBeyondTheTimeOut", {.answerTime = kWork, .lateEvery = 5, .lateBy = 2500ms}},
    {"RepeatedAfter300ms", {.answerTime = kWork, .repeatEvery = 5, .repeatAfter = 300ms}},
    {"RepeatedAfter600ms", {.answerTime = kWork, .repeatEvery = 5, .repeatAfter = 600ms}},
    // Without a working time the reply behind the copy often misses the quiet asked behind the copy, and then
    // comes in one read with the reply to the next request.
    {"RepeatedAfter300msAnsweredAtOnce", {.repeatEvery = 5, .repeatAfter = 300ms}},
    // The late reply goes out after the replies to the requests that follow it (the reader's host answers
    // at once while its radio still works): the marker's reply comes first, and the late one looks like the
    // reply to a later piece of the same shape.
    {"LateOvertaken", {.answerTime = kWork, .lateEvery = 5, .lateBy = 2500ms, .lateOvertakes = true}, true},
    {"LateOvertakenAndRepeated",
     {.answerTime = kWork,
      .lateEvery = 5,
      .lateBy = 2500ms,
      .lateOvertakes = true,
      .repeatEvery = 7,
      .repeatAfter = 300ms},
     true},
};

template <typename Param> class LineStep : public ::testing::TestWithParam<Param> {
protected:
    static const SerialReader& ReaderOf(const SerialReader& r) { return r; }
    static const SerialReader& ReaderOf(const std::tuple<SerialReader, StepFault>& p) {
        return std::get<SerialReader>(p);
    }
    const SerialReader& Under() const { return ReaderOf(this->GetParam()); }

    void SetUp() override {
        ASSERT_TRUE(simulated.Start());
        MapComPorts({simulated.DevicePath()});
        reader.SelectScan(Under().number);
        reader.SetBusAddresses({.device = 63, .pc = 17});
        ASSERT_TRUE(reader.ScanCom(1)) << console.All();
    }

    // The whole USER bank: every word equals the tag's, or the read failed with its console line, the words
    // of the pieces before the failing one equal to the tag's and the others untouched. True when it passed.
    bool ReadUserBank() {
        std::vector<int32_t> words(sim::SimTag::kUserWords + 1, -1);
        const int32_t result = reader.ReadBank(words.data(), sim::BankUser, 0, sim::SimTag::kUserWords);
        if (result != 0) {
            EXPECT_TRUE(console.Has("  Failed (" + std::to_string(result) +
                                    "): " + reader::ReaderResultText(result) + "\n"))
                << console.All();
        }
        int wrong = 0;
        for (int i = 0; i < sim::SimTag::kUserWords; ++i) {
            if (words[i] != -1 && words[i] != tag.Word(sim::BankUser, i)) {
                ++wrong;
            }
            if (result == 0) {
                EXPECT_NE(words[i], -1) << "word " << i;
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << sim::SimTag::kUserWords << " words\n" << console.All();
        EXPECT_EQ(words[sim::SimTag::kUserWords], -1);
        return result == 0;
    }

    // USER words made of the bytes that frame formats reserve: stuffed HARTING replies get longer.
    sim::SimTag tag{{.specialBytes = true}};
    sim::SimulatedReader simulated{tag,
                                   {.kind = Under().kind,
                                    .busAddress = 63,
                                    .unstuffedReplies = Under().unstuffedReplies,
                                    .paced = true}};
    CollectingConsole console;
    CReader reader{&console};
};

using ReplyOutOfStep = LineStep<std::tuple<SerialReader, StepFault>>;
using ReconnectAfterTimeOut = LineStep<SerialReader>;

void PrintTo(const std::tuple<SerialReader, StepFault>& c, std::ostream* os) {
    *os << std::get<SerialReader>(c).name << std::get<StepFault>(c).name;
}

} // namespace

// Every fifth reply is hit: each piece's attempts and markers leave room for a right reply, so the read
// passes (or, where a reply can be overtaken, fails with its code).
TEST_P(ReplyOutOfStep, WholeBankEqualsTheTagOrFailsAndTheReaderRecovers) {
    const StepFault& fault = std::get<StepFault>(GetParam());
    simulated.SetLineFaults(fault.faults);
    const bool passed = ReadUserBank();
    EXPECT_TRUE(passed || fault.mayFail) << console.All();
    simulated.SetLineFaults({});
    EXPECT_TRUE(ReadUserBank()) << console.All();
}

INSTANTIATE_TEST_SUITE_P(Readers, ReplyOutOfStep,
                         ::testing::Combine(::testing::ValuesIn(kReaders), ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<SerialReader>(info.param).name) +
                                    std::get<StepFault>(info.param).name;
                         });

// The reply of an exchange that timed out comes while the reader is connected again on the same port: the
// line still owes it, so the connection's first request waits behind a marker and the reply is dropped.
TEST_P(ReconnectAfterTimeOut, LateReplyNeverAnswersTheNewConnection) {
    simulated.SetLineFaults({.lateEvery = 1, .lateBy = 3500ms});
    EXPECT_EQ(Under().readRequest(reader), 0);
    EXPECT_EQ(reader.m_result, reader::kResultNoReply);
    simulated.SetLineFaults({});
    reader.Disconnect();
    ASSERT_TRUE(reader.ScanCom(1)) << console.All();
    EXPECT_NE(console.All().find("  Line brought back in step: "), std::string::npos) << console.All();
    EXPECT_TRUE(ReadUserBank()) << console.All();
}

INSTANTIATE_TEST_SUITE_P(Readers, ReconnectAfterTimeOut, ::testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.name); });

// The Tervik reader through the bus library: the copy of a 16-byte answer that comes in place of the answer
// to a 6-byte read is refused, and the read gets its own words.
TEST(TervikStaleAnswer, LongerAnswerIsRefused) {
    sim::SimTag tag;
    sim::SimulatedReader simulated{tag, {.kind = sim::ReaderKind::Tervik, .busAddress = 63, .paced = true}};
    ASSERT_TRUE(simulated.Start());
    MapComPorts({simulated.DevicePath()});
    CollectingConsole console;
    CReader reader{&console};
    reader.SelectScan(CReader::BackendTervik);
    reader.SetBusAddresses({.device = 63, .pc = 17});
    ASSERT_TRUE(reader.ScanCom(1)) << console.All();

    std::vector<int32_t> tid(8, -1);
    simulated.SetLineFaults({.repeatEvery = 1, .repeatAfter = 300ms});
    ASSERT_EQ(reader.ReadBank(tid.data(), sim::BankTid, 0, 8), 0) << console.All();
    simulated.SetLineFaults({});
    std::vector<int32_t> reserved(3, -1);
    // Refused by the library or by the backend's check of its length; either way never used.
    ASSERT_EQ(reader.ReadBank(reserved.data(), sim::BankReserved, 0, 3), 0) << console.All();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reserved[i], tag.Word(sim::BankReserved, i)) << "word " << i << "\n" << console.All();
    }
}
