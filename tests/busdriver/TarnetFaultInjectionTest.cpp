// What a reader and its line can do wrong in the middle of an exchange, over a serial line and over TCP: each
// exchange ends with the protocol's code within a bound set by its waits, a reply it accepts carries the
// tag's own data, and the exchange after it works.
#include "TarnetTestSupport.h"

#include <chrono>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// No case on this link: its waits would make it take too long (a TCP reply may take 1000 rounds of 10 ms).
constexpr int32_t kSkip = 1;

struct FaultCase {
    const char* name;
    sim::LineFaults faults;
    int32_t serialResult;
    int32_t tcpResult;
    std::chrono::milliseconds atMost; // for the faulty exchange, with room for a loaded machine
    std::chrono::milliseconds lasts;  // until the reader is done with the faulty reply
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// The per-byte wait of a serial reply is kReplyTimeoutMs.
const FaultCase kCases[] = {
    {"TrickleInsideTheByteWait", {.trickleEvery = 1, .trickleGap = 200ms}, 0, 0, 8s, 0ms},
    {"TrickleOutsideTheByteWait", {.trickleEvery = 1, .trickleGap = 500ms}, QRD_E_NOREPLY, kSkip, 3s, 8s},
    {"BytesAfterTheEndByte", {.trailEvery = 1}, 0, 0, 2s, 0ms},
    // A copy right behind each reply, the marker's included: no reply can be told from one owed earlier.
    {"AnsweredTwice", {.repeatEvery = 1}, QRD_E_NOREPLY, QRD_E_NOREPLY, 3s, 0ms},
    {"ChatterWithoutEndByte",
     {.chatterEvery = 1, .chatterFor = 1500ms},
     QRD_E_NOREPLY,
     QRD_E_NOREPLY,
     5s,
     1500ms},
    {"ResetMidFrame", {.resetEvery = 1, .resetTime = 300ms}, QRD_E_NOREPLY, kSkip, 3s, 300ms},
};

Link LinkOf(Link link) {
    return link;
}
Link LinkOf(const std::tuple<Link, FaultCase>& param) {
    return std::get<Link>(param);
}

// The simulated reader at address 1, reached over the link of the test's parameter, with known USER words.
template <typename Param> class FaultyReader : public ::testing::TestWithParam<Param> {
protected:
    FaultyReader() : sim(tag, ReaderAt1WithTcp()) {}

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        Open();
        tag.WriteWord(sim::BankUser, 8, 0x8888);
        tag.WriteWord(sim::BankUser, 9, 0x9999);
    }
    void TearDown() override {
        QRD_Close();
        QRD_CloseNetwork();
        QRD_setTimeout(1000);
        sim.Stop();
    }
    void Open() {
        if (LinkOf(this->GetParam()) == Link::Serial) {
            ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
            ASSERT_EQ(QRD_Open(1, 115200), 1);
        } else {
            ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", sim.TcpPort()), 1);
        }
        QRD_setTimeout(kReplyTimeoutMs);
    }

    sim::SimTag tag;
    sim::BusReaderSim sim;
};

using TarnetFaults = FaultyReader<std::tuple<Link, FaultCase>>;
using TarnetVanishingReader = FaultyReader<Link>;

} // namespace

TEST_P(TarnetFaults, CodeWithinTheBoundThenTheNextExchangeWorks) {
    const auto& [link, c] = GetParam();
    const int32_t expected = link == Link::Serial ? c.serialResult : c.tcpResult;
    if (expected == kSkip) {
        GTEST_SKIP() << "too slow on this link";
    }
    sim.SetLineFaults(c.faults);
    int32_t result = 0;
    const auto start = Clock::now();
    const int32_t word = ReadUserWord(8, result);
    EXPECT_LT(Clock::now() - start, c.atMost);
    EXPECT_EQ(result, expected);
    if (result == 0) {
        EXPECT_EQ(word, 0x8888);
    }
    sim.SetLineFaults({});
    std::this_thread::sleep_until(start + c.lasts);
    // Another word: a reply left over from the faulty exchange would show as the wrong word.
    EXPECT_EQ(ReadUserWord(9, result), 0x9999) << result;
    EXPECT_EQ(ReadUserWord(8, result), 0x8888) << result;
}

INSTANTIATE_TEST_SUITE_P(Tarnet, TarnetFaults,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Tcp),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<Link>(info.param) == Link::Serial ? "Serial"
                                                                                           : "Tcp") +
                                    std::get<FaultCase>(info.param).name;
                         });

// The device goes away halfway through a reply: the exchange fails at once, the one after it fails as well
// rather than waiting, and once the device is back and the link open again everything works.
TEST_P(TarnetVanishingReader, FailsAtOnceAndWorksOnceBack) {
    const Link link = GetParam();
    sim.SetLineFaults({.vanishEvery = 1});
    int32_t result = 0;
    auto start = Clock::now();
    EXPECT_EQ(ReadUserWord(8, result), -1);
    EXPECT_EQ(result, QRD_E_NOREPLY);
    EXPECT_LT(Clock::now() - start, 2s);
    start = Clock::now();
    ReadUserWord(8, result);
    EXPECT_TRUE(result == QRD_E_NOREPLY || result == QRD_E_LINK) << result;
    EXPECT_LT(Clock::now() - start, 3s);

    sim.SetLineFaults({});
    if (link == Link::Serial) {
        QRD_Close();
        sim.Stop();
        ASSERT_TRUE(sim.Start());
    } else {
        QRD_CloseNetwork();
    }
    Open();
    EXPECT_EQ(ReadUserWord(9, result), 0x9999) << result;
}

INSTANTIATE_TEST_SUITE_P(Tarnet, TarnetVanishingReader, ::testing::Values(Link::Serial, Link::Tcp));
