// Every backend on a reader that misbehaves in the middle of a reply, at its line rate: the exchange ends
// with the reader's code and a console line within the bound its waits set, every word a read accepts equals
// the simulated tag, and the exchanges after the fault work.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CReader.h"
#include "ReaderFixture.h"
#include "SimulatedReader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One read of 8 USER words from word 0, sent as the backend's bank read does; the bytes of its reply.
struct Backend {
    const char* name;
    sim::ReaderKind kind;
    int number;
    int32_t (*readRequest)(CReader& reader); // null: the backend's link is the bus library's
    size_t replyBytes;
};

const Backend kBackends[] = {
    {"Scemtec", sim::ReaderKind::Scemtec, CReader::BackendScemtec, ScemtecRead, 42},
    {"Harting", sim::ReaderKind::Harting, CReader::BackendHarting, HartingRead, 28},
    {"Metratec", sim::ReaderKind::Metratec, CReader::BackendMetratec, MetratecRead, 33},
    {"Tervik", sim::ReaderKind::Tervik, CReader::BackendTervik, nullptr, 0},
};

// What the exchange of a serial backend may end with.
enum Outcome : unsigned { Reply = 1, BadReply = 2, NoReply = 4 };

struct Fault {
    const char* name;
    // The fault for a reply of `bytes` bytes (a reply time-out is 1000 ms).
    sim::LineFaults (*make)(size_t bytes);
    unsigned outcomes;               // of the one faulty exchange
    std::chrono::milliseconds lasts; // until the reader is done with the faulty reply
    bool ownLinesOnly = false;       // the bus library keeps its replies in step itself
};

// The whole reply spread over `ms`.
sim::LineFaults Trickle(size_t bytes, long ms) {
    return {.trickleEvery = 1, .trickleGap = std::chrono::milliseconds(ms / static_cast<long>(bytes - 1))};
}

const Fault kFaults[] = {
    {"TrickleInside", [](size_t bytes) { return Trickle(bytes, 650); }, Reply, 0ms},
    {"TrickleOutside", [](size_t bytes) { return Trickle(bytes, 1500); }, BadReply, 1500ms},
    // The ASCII readers' replies end where their terminator is the last byte (SCEMTEC: the last but one): a
    // read that already holds the bytes after it waits out its time-out.
    {"BytesAfterTheEnd", [](size_t) { return sim::LineFaults{.trailEvery = 1}; }, Reply | BadReply, 0ms},
    // Both METRATEC lines come within the pause after the request, and two lines are no reply.
    {"AnsweredTwice", [](size_t) { return sim::LineFaults{.repeatEvery = 1}; }, Reply | BadReply, 0ms},
    {"ChatterWithoutEnd", [](size_t) { return sim::LineFaults{.chatterEvery = 1, .chatterFor = 700ms}; },
     BadReply, 700ms},
    {"ResetMidFrame", [](size_t) { return sim::LineFaults{.resetEvery = 1, .resetTime = 300ms}; }, BadReply,
     300ms},
    // The reply comes after the replies to the requests that follow it: the read that follows at once gets it
    // in the middle, looking like the reply to one of its pieces.
    {"LateOvertaken",
     [](size_t) {
         return sim::LineFaults{.lateEvery = 1, .lateBy = 2500ms, .lateTimes = 1, .lateOvertakes = true};
     },
     NoReply, 0ms, true},
};

void PrintTo(const std::tuple<Backend, Fault>& c, std::ostream* os) {
    *os << std::get<Backend>(c).name << std::get<Fault>(c).name;
}

constexpr int kWords = 24; // three pieces for the readers of 8 words a piece

template <typename Param> class FaultyReader : public ::testing::TestWithParam<Param> {
protected:
    static const Backend& BackendOf(const Backend& b) { return b; }
    static const Backend& BackendOf(const std::tuple<Backend, Fault>& p) { return std::get<Backend>(p); }
    const Backend& Under() const { return BackendOf(this->GetParam()); }

    void SetUp() override {
        ASSERT_TRUE(simulated.Start());
        Connect();
    }
    void Connect() {
        MapComPorts({simulated.DevicePath()});
        reader.SelectScan(Under().number);
        reader.SetBusAddresses({.device = 63, .pc = 17});
        ASSERT_TRUE(reader.ScanCom(1)) << console.All();
    }
    // A read of the first kWords USER words: 0 and the tag's words, checked word by word.
    void ExpectBankReadEqualsTag(std::chrono::milliseconds atMost) {
        std::vector<int32_t> words(kWords + 1, -1);
        const auto start = Clock::now();
        ASSERT_EQ(reader.ReadBank(words.data(), sim::BankUser, 0, kWords), 0) << console.All();
        EXPECT_LT(Clock::now() - start, atMost);
        for (int i = 0; i < kWords; ++i) {
            ASSERT_EQ(words[i], tag.Word(sim::BankUser, i)) << "word " << i << "\n" << console.All();
        }
        EXPECT_EQ(words[kWords], -1);
    }

    sim::SimTag tag;
    sim::SimulatedReader simulated{tag, {.kind = Under().kind, .busAddress = 63, .paced = true}};
    CollectingConsole console;
    CReader reader{&console};
};

using ReaderFaults = FaultyReader<std::tuple<Backend, Fault>>;
using VanishingReader = FaultyReader<Backend>;

} // namespace

TEST_P(ReaderFaults, CodeAndConsoleLineWithinTheBoundThenReadsEqualTheTag) {
    const auto& [backend, fault] = GetParam();
    const auto start = Clock::now();
    if (backend.readRequest != nullptr) {
        simulated.SetLineFaults(fault.make(backend.replyBytes));
        console.texts.clear();
        const int32_t length = backend.readRequest(reader);
        // Quiet line before the request, the write and the pause, the read's own time-out.
        EXPECT_LT(Clock::now() - start, 4s);
        const unsigned outcome = length > 0                                   ? unsigned{Reply}
                                 : reader.m_result == reader::kResultBadReply ? unsigned{BadReply}
                                 : reader.m_result == reader::kResultNoReply  ? unsigned{NoReply}
                                                                              : 0u;
        EXPECT_TRUE(outcome & fault.outcomes) << "length " << length << " result " << reader.m_result << "\n"
                                              << console.All();
        if (outcome == BadReply) {
            EXPECT_TRUE(console.Has("  Error: reply failed its check\n")) << console.All();
        }
        simulated.SetLineFaults({});
        std::this_thread::sleep_until(start + fault.lasts);
        ExpectBankReadEqualsTag(10s);
    }
    // Every third reply hit (a second attempt on the reader's own serial lines follows a marker request), the
    // first attempts of some pieces fail and later ones pass; three pieces of one or two attempts, each
    // within a marker's wait, its fault and a read time-out.
    simulated.SetLineFaults([&] {
        sim::LineFaults faults = fault.make(backend.replyBytes > 0 ? backend.replyBytes : 16);
        for (int* every : {&faults.trickleEvery, &faults.trailEvery, &faults.repeatEvery,
                           &faults.chatterEvery, &faults.resetEvery, &faults.lateEvery}) {
            *every *= 3;
        }
        return faults;
    }());
    ExpectBankReadEqualsTag(30s);
    simulated.SetLineFaults({});
}

namespace {

std::vector<std::tuple<Backend, Fault>> FaultCases() {
    std::vector<std::tuple<Backend, Fault>> cases;
    for (const Backend& backend : kBackends) {
        for (const Fault& fault : kFaults) {
            if (!fault.ownLinesOnly || backend.readRequest != nullptr) {
                cases.emplace_back(backend, fault);
            }
        }
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Readers, ReaderFaults, ::testing::ValuesIn(FaultCases()), [](const auto& info) {
    return std::string(std::get<Backend>(info.param).name) + std::get<Fault>(info.param).name;
});

// The reader goes away halfway through a reply: the read fails with a code and its console line without
// waiting out its attempts, and once the reader is back and connected again reads work.
TEST_P(VanishingReader, ReadFailsAtOnceAndWorksOnceBack) {
    simulated.SetLineFaults({.vanishEvery = 1});
    std::vector<int32_t> words(kWords, -1);
    const auto start = Clock::now();
    const int32_t result = reader.ReadBank(words.data(), sim::BankUser, 0, kWords);
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_LT(result, 0);
    EXPECT_NE(console.All().find("  Failed ("), std::string::npos) << console.All();
    for (int32_t word : words) {
        EXPECT_EQ(word, -1);
    }
    reader.Disconnect();
    simulated.SetLineFaults({});
    simulated.Stop();
    ASSERT_TRUE(simulated.Start());
    Connect();
    ExpectBankReadEqualsTag(5s);
}

INSTANTIATE_TEST_SUITE_P(Readers, VanishingReader, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });
