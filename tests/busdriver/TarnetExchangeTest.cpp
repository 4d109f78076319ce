// The exchange engine and the link control exports: faults on the line, link states, TCP, concurrency.
#include "TarnetTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::BusFault;

namespace {

using TarnetExchange = TarnetOnPty;

VersionRecord g_version;

sim::BusBytes WithPreamble(sim::BusBytes wire) {
    wire.insert(wire.begin(), 0xFF);
    return wire;
}

} // namespace

struct FaultCase {
    const char* name;
    BusFault fault;
    int32_t result;
    size_t requestsSent;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class LineFaults : public TarnetOnPty, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LineFaults, ResultAndRetries) {
    const auto& c = GetParam();
    sim.AddFault(c.fault);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), c.result);
    EXPECT_EQ(sim.Requests().size(), c.requestsSent);
    // Every request of one exchange is the same frame.
    for (const auto& r : sim.Requests()) {
        EXPECT_EQ(r.wire, sim.Requests()[0].wire);
    }
    // Busy is clear afterwards: the next exchange works once the reader is done with the last one.
    sim.ClearFaults();
    std::this_thread::sleep_for(c.fault.delay * 2);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, LineFaults,
    ::testing::Values(
        FaultCase{"Silent", BusFault::Silent(), QRD_E_NOREPLY, 1},
        // A garbled reply is sent again after a marker (the same version request here) proved the line;
        // a garbled marker reply is followed by another marker, at most three in all. The line is in doubt
        // then: one more exchange confirms the reply.
        FaultCase{"OneWrongChecksumIsRetried", BusFault::WrongChecksum(1), 0, 4},
        FaultCase{"TwoWrongChecksums", BusFault::WrongChecksum(2), 0, 5},
        FaultCase{"ThreeWrongChecksums", BusFault::WrongChecksum(3), 0, 6},
        FaultCase{"ChecksumNeverRight", BusFault::WrongChecksum(0), QRD_E_NOREPLY, 4},
        FaultCase{"OtherReaderAnswers", BusFault::OtherSource(0x02), QRD_E_NOREPLY, 1},
        // The address 0xFD arrives stuffed as F8 02 and never matches a responder of 0xFD.
        FaultCase{"InPiecesWithinTheByteWait", BusFault::InPieces(60ms), 0, 1},
        FaultCase{"LateBeyondTheByteWait", BusFault::Late(std::chrono::milliseconds(2 * kReplyTimeoutMs)),
                  QRD_E_NOREPLY, 1},
        FaultCase{"PartialFrameBeforeTheReply", BusFault::LeadingJunk({0x12, 0xFD, 0x11, 0x01}), 0, 1},
        FaultCase{"FrameWithoutEndByte", BusFault::ReplaceWith({0xFF, 0xFF, 0xFD, 0x11, 0x01, 0x02, 0x00}),
                  QRD_E_NOREPLY, 1},
        FaultCase{"OnlyAnEndByte", BusFault::ReplaceWith({0xFE}), QRD_E_NOREPLY, 1},
        FaultCase{"ThreePreambleBytes",
                  BusFault::ReplaceWith(WithPreamble(sim::BusReaderSim::AnswerFrame(
                      tarnet::Stuffing::On, 0x11, 0x01, {0x02, 0x00, 1, 2, 3, 4, 'r', ' ', 5, 6, 7, 8}))),
                  0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnetExchange, BroadcastAcceptsAnyReaderAndResetCountsSilenceAsSuccess) {
    sim.AddFault(BusFault::OtherSource(0x02));
    EXPECT_EQ(QRD_getVersion(0, 0, &g_version), 0);
    sim.AddFault(BusFault::Silent());
    EXPECT_EQ(QRD_Reset(1), 0);
    // A reader that is not there does not answer.
    EXPECT_EQ(QRD_OnOff_UHF_carrier(7, 0), QRD_E_NOREPLY);
}

TEST_F(TarnetExchange, ReaderAtAddressFDNeverPassesTheResponderCheck) {
    // Its address arrives stuffed as F8 02, and the check looks at the byte as received.
    sim::SimTag otherTag;
    sim::BusReaderSim readerAtFD(otherTag, {0xFD});
    ASSERT_TRUE(readerAtFD.Start());
    ::setenv("TAGMETER_COM_PORTS", readerAtFD.DevicePath().c_str(), 1);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    QRD_setTimeout(150);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(0xFD, 0), QRD_E_NOREPLY);
    EXPECT_EQ(readerAtFD.Requests().size(), 1u);
    // The same answer to a broadcast passes.
    EXPECT_EQ(QRD_OnOff_UHF_carrier(0, 0), 0);
    QRD_Close();
}

TEST_F(TarnetExchange, ForeignTrafficOnTheLineFailsTheDrain) {
    // Chatter with a gap as long as the drain's quiet is a quiet line: when the simulator's thread stalled
    // that long on a loaded machine, the try proves nothing and is made again.
    for (int attempt = 1;; ++attempt) {
        sim.SetChatter(true);
        std::this_thread::sleep_for(30ms);
        const auto start = Clock::now();
        const int32_t result = QRD_getVersion(1, 0, &g_version);
        const auto took = Clock::now() - start;
        if (sim.LongestChatterGap() >= 15ms && attempt < 5) {
            // A clean exchange, then the port opened again: the line starts unknown once more.
            sim.SetChatter(false);
            std::this_thread::sleep_for(50ms);
            ASSERT_EQ(QRD_getVersion(1, 0, &g_version), 0);
            QRD_Close();
            sim.ClearRequests();
            ASSERT_EQ(QRD_Open(1, 115200), 1);
            continue;
        }
        EXPECT_EQ(result, QRD_E_NOREPLY);
        EXPECT_GE(took, 290ms);
        EXPECT_LT(took, 1500ms);
        EXPECT_TRUE(sim.Requests().empty());
        break;
    }
    sim.SetChatter(false);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), 0);
}

// The reply to a request that timed out comes after all: before the next request a marker (the version
// request) goes out and every frame is dropped until its reply, so that late reply is never read as the next
// one. That holds also when the host listened in between: the listener stops before the next request without
// having seen the late reply. The line stays in doubt, so each read is confirmed by a second exchange.
class LateReply : public TarnetOnPty, public ::testing::WithParamInterface<bool> {};

TEST_P(LateReply, IsDroppedNotReadAsTheNextReply) {
    const bool hostListensMeanwhile = GetParam();
    tag.WriteWord(3, 0, 0x1111);
    tag.WriteWord(3, 8, 0x8888);
    sim.AddFault(BusFault::Late(std::chrono::milliseconds(kReplyTimeoutMs * 3 / 2)));
    int32_t result = 0;
    EXPECT_EQ(ReadUserWord(0, result), -1);
    EXPECT_EQ(result, QRD_E_NOREPLY);
    if (hostListensMeanwhile) {
        ASSERT_EQ(QRD_startListener(), 0);
    }
    EXPECT_EQ(ReadUserWord(8, result), 0x8888);
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].body, Bytes({0x01, 0x11, 0x02, 0x00}));
    EXPECT_EQ(requests[3].body, requests[2].body);
    // After a clean exchange the next request goes out at once, with no marker.
    const auto next = Clock::now();
    EXPECT_EQ(ReadUserWord(8, result), 0x8888);
    EXPECT_LT(Clock::now() - next, std::chrono::milliseconds(kReplyTimeoutMs));
    ASSERT_EQ(sim.Requests().size(), 6u);
    EXPECT_EQ(sim.Requests()[4].body, requests[2].body);
}

INSTANTIATE_TEST_SUITE_P(Tarnet, LateReply, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HostListenedMeanwhile" : "Plainly"; });

class AfterAMissedReply : public TarnetOnEitherLink {
protected:
    // A reply from the wrong reader, then a line that chatters instead of answering the marker: the time the
    // next request takes to fail.
    Clock::duration NextRequestAfterAnUnansweredMarker() {
        sim.AddFault(BusFault::OtherSource(0x02));
        EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_NOREPLY);
        sim.SetChatter(true);
        sim.AddFault(BusFault::Silent());
        const auto start = Clock::now();
        EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), QRD_E_NOREPLY);
        return Clock::now() - start;
    }
    // The marker's bound: three reply time-outs, two frames of 255 bytes at the line rate, and 300 ms (plus a
    // drop of what waits of at most 300 ms before the marker).
    static void ExpectTheMarkersBound(Clock::duration took, int32_t replyTimeoutMs) {
        EXPECT_GE(took, std::chrono::milliseconds(3 * replyTimeoutMs + 300 - 20));
        EXPECT_LT(took, std::chrono::milliseconds(3 * replyTimeoutMs + 300 + 46 + 300 + 500));
    }
};

// A reply from the wrong reader fails the exchange at once; the right one may still come. A line that
// chatters instead of answering the marker fails the next request within the marker's bound, with only the
// marker sent; once the line is quiet the marker's reply lets the request through.
TEST_P(AfterAMissedReply, AMarkerMustComeBackBeforeTheNextRequest) {
    ExpectTheMarkersBound(NextRequestAfterAnUnansweredMarker(), kReplyTimeoutMs);
    ASSERT_EQ(sim.Requests().size(), 2u);
    EXPECT_EQ(sim.Requests()[1].Command(), 0x02);

    sim.SetChatter(false);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), 0);
    ASSERT_EQ(sim.Requests().size(), 4u);
    EXPECT_EQ(sim.Requests()[2].Command(), 0x02);
    EXPECT_EQ(sim.Requests()[3].Command(), 0x81);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), 0);
    EXPECT_EQ(sim.Requests().size(), 5u);
}

// The link state keeps a reply time-out set while no link is open; the engine's waits use it from the open
// on. A short one against the tests' usual 400 ms shows in the marker's bound.
TEST_P(AfterAMissedReply, TheTimeoutSetWhileClosedBoundsTheMarker) {
    constexpr int32_t kShortMs = 100;
    ASSERT_EQ(CloseLink(), 1);
    EXPECT_EQ(QRD_setTimeout(kShortMs), 1);
    ASSERT_EQ(OpenLink(), 1);
    EXPECT_EQ(QRD_getTimeout(), kShortMs);
    ExpectTheMarkersBound(NextRequestAfterAnUnansweredMarker(), kShortMs);
}

INSTANTIATE_TEST_SUITE_P(Tarnet, AfterAMissedReply, ::testing::Values(Link::Serial, Link::Tcp));

struct ByteWaitCase {
    const char* name;
    bool setWhileClosed;
    int32_t replyTimeoutMs;
};

class SilentReader : public TarnetOnPty, public ::testing::WithParamInterface<ByteWaitCase> {};

// A silent reader costs one byte wait, the reply time-out, also when it was set while the port was closed:
// neither the tests' usual 400 ms then, nor the 3 s of a port just opened.
TEST_P(SilentReader, CostsOneByteWait) {
    const ByteWaitCase& c = GetParam();
    if (c.setWhileClosed) {
        ASSERT_EQ(QRD_Close(), 1);
    }
    EXPECT_EQ(QRD_setTimeout(c.replyTimeoutMs), 1);
    if (c.setWhileClosed) {
        ASSERT_EQ(QRD_Open(1, 115200), 1);
    }
    EXPECT_EQ(QRD_getTimeout(), c.replyTimeoutMs);
    // In step first: a reply owed on this port (also by a test before) would take the silent reply's place.
    ASSERT_EQ(QRD_getActive(1, nullptr), 0);
    sim.AddFault(BusFault::Silent());
    const auto start = Clock::now();
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), QRD_E_NOREPLY);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(c.replyTimeoutMs - 5)); // the wait's own rounding
    EXPECT_LT(took, std::chrono::milliseconds(c.replyTimeoutMs + 600));
}

INSTANTIATE_TEST_SUITE_P(Tarnet, SilentReader,
                         ::testing::Values(ByteWaitCase{"SetOnTheOpenPort", false, 300},
                                           ByteWaitCase{"SetWhileClosed", true, 700}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TarnetExchange, TwoThreadsAtOnceOneIsBusy) {
    sim.AddFault(BusFault::Late(120ms));
    auto first = std::async(std::launch::async, [] { return QRD_OnOff_UHF_carrier(1, 0); });
    ASSERT_TRUE(sim.WaitForRequests(1, 2s));
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 1), QRD_E_BUSY);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(sim.Requests().size(), 1u);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 1), 0);
}

TEST_F(TarnetExchange, CommandsAfterCloseOrFailedOpenReportTheClosedLink) {
    EXPECT_EQ(QRD_Close(), 1);
    EXPECT_EQ(QRD_IsOpen(), 0);
    EXPECT_EQ(QRD_Close(), 1); // nothing open
    EXPECT_EQ(QRD_Reset(1), QRD_E_CLOSED);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_CLOSED);
    EXPECT_EQ(QRD_ModeSet(19200), 0);

    ::setenv("TAGMETER_COM_PORTS", "/nonexistent/tty", 1);
    EXPECT_EQ(QRD_Open(1, 115200), 0);
    EXPECT_EQ(QRD_Open(0, 115200), 0);
    EXPECT_EQ(QRD_Trigger(1, 0, nullptr), QRD_E_CLOSED);
    // The closed link is reported before an argument is looked at.
    EXPECT_EQ(QRD_Trigger(1, 99999, nullptr), QRD_E_CLOSED);

    ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    EXPECT_EQ(QRD_Open(1, 115200), 1);
    EXPECT_EQ(QRD_ModeSet(19200), 1);
    EXPECT_EQ(QRD_ModeSet(115200), 1);
    EXPECT_EQ(QRD_ModeSet(12345), 0);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(QRD_Reset(1), 0);
}

TEST_F(TarnetExchange, SourceAddressAndRoutingShapeTheRequest) {
    EXPECT_EQ(QRD_getSourceAddress(), 0x11);
    EXPECT_EQ(QRD_setSourceAddress(0x123), 0x23);
    EXPECT_EQ(QRD_getSourceAddress(), 0x23);
    EXPECT_EQ(QRD_Reset(1), 0);

    const uint8_t routers[] = {0x01, 0x02};
    EXPECT_EQ(QRD_RoutingON(routers, 2), 0); // routing stays off
    EXPECT_EQ(QRD_Reset(1), 0);
    // The simulated reader at 0x01 serves as router for reader 0x09.
    EXPECT_EQ(QRD_RoutingON(routers, 1), 1);
    VersionRecord record{};
    EXPECT_EQ(QRD_getVersion(9, 4, &record), 0);
    EXPECT_EQ(record.deviceType, 3);
    EXPECT_EQ(QRD_RoutingON(nullptr, 0), 1); // router address kept
    EXPECT_EQ(QRD_OnOff_UHF_carrier(9, 0), 0);
    EXPECT_EQ(QRD_RoutingOFF(), 1);
    EXPECT_EQ(QRD_Reset(1), 0);

    EXPECT_EQ(Bodies(), std::vector<Bytes>({{0x01, 0x23, 0x01},
                                            {0x01, 0x23, 0x01},
                                            {0x01, 0x23, 0x32, 0x09, 0x02},
                                            {0x01, 0x23, 0x32, 0x09, 0x81, 0xFF},
                                            {0x01, 0x23, 0x01}}));
}

TEST_F(TarnetExchange, RoutedReplyMustComeFromTheRouter) {
    const uint8_t router = 0x05;
    ASSERT_EQ(QRD_RoutingON(&router, 1), 1);
    // The reader at 0x01 does not answer requests to 0x05.
    EXPECT_EQ(QRD_Reset(1), 0);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_NOREPLY);
    EXPECT_EQ(Bodies()[0], Bytes({0x05, 0x11, 0x32, 0x01, 0x01}));
}

TEST_F(TarnetExchange, RadioWithoutItsLibrary) {
    EXPECT_EQ(QRD_attachedRadios(), QRD_E_RADIOLIB);
    EXPECT_EQ(QRD_closeRadio(), 0);
    EXPECT_EQ(QRD_selRadio(1), 0);
    // Selecting a radio closed the serial port; the link is closed.
    EXPECT_EQ(QRD_IsOpen(), 0);
    EXPECT_EQ(QRD_Reset(1), QRD_E_CLOSED);
}

namespace {

class TarnetOverTcp : public ::testing::Test {
protected:
    void SetUp() override {
        reader = std::make_unique<sim::BusReaderSim>(tag, ReaderAt1WithTcp());
        ASSERT_TRUE(reader->Start());
    }
    void TearDown() override { QRD_CloseNetwork(); }
    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
};

} // namespace

TEST_F(TarnetOverTcp, ExchangeAndLinkStates) {
    ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", reader->TcpPort()), 1);
    VersionRecord record{};
    EXPECT_EQ(QRD_getVersion(1, 0, &record), 0);
    EXPECT_EQ(record.deviceType, 3);
    EXPECT_EQ(reader->Requests().at(0).wire,
              Bytes({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x02, 0x00, 0x90, 0x13, 0xFE}));

    // A second connect without closing fails and leaves the link closed.
    EXPECT_EQ(QRD_OpenNetwork("127.0.0.1", reader->TcpPort()), 0);
    EXPECT_EQ(QRD_Reset(1), QRD_E_CLOSED);
    EXPECT_EQ(QRD_CloseNetwork(), 1);
    EXPECT_EQ(QRD_CloseNetwork(), 0);
    EXPECT_EQ(QRD_OpenNetwork(nullptr, reader->TcpPort()), 0);
    EXPECT_EQ(QRD_OpenNetwork("127.0.0.1", -1), 0);

    // A host name is resolved; a serial open closes the socket.
    ASSERT_EQ(QRD_OpenNetwork("localhost", reader->TcpPort()), 1);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), 0);
    ::setenv("TAGMETER_COM_PORTS", reader->DevicePath().c_str(), 1);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    EXPECT_EQ(QRD_CloseNetwork(), 0);
    EXPECT_EQ(QRD_Reset(1), 0);
    QRD_Close();
}

TEST_F(TarnetOverTcp, PeerThatVanishesGivesNoReply) {
    ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", reader->TcpPort()), 1);
    reader->AddFault(BusFault::ReplaceWith({0xFF, 0xFF, 0xFD, 0x11}));
    reader->AddFault(BusFault::Silent());
    std::thread stopper([&] {
        reader->WaitForRequests(1, 2s);
        std::this_thread::sleep_for(50ms);
        reader->Stop();
    });
    EXPECT_EQ(QRD_Reset(1), 0); // no reply counts as success for a reset
    stopper.join();
    // The system still takes the next frame, but no reply comes; after the peer's reset sending fails.
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_NOREPLY);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_LINK);
}

namespace {

// A TCP peer that answers a request with bytes that never end a frame: `bytesPerTick` zero bytes each tick.
class EndlessPeer : public sim::DeviceHandler {
public:
    explicit EndlessPeer(size_t bytesPerTick) : m_bytes(bytesPerTick, 0x00) {}
    void OnBytes(std::span<const uint8_t>, sim::DeviceOutput&) override { m_talking = true; }
    void OnTick(sim::DeviceOutput& out) override {
        if (m_talking) {
            out.Write(m_bytes);
        }
    }

private:
    Bytes m_bytes;
    bool m_talking = false;
};

struct EndlessCase {
    const char* name;
    size_t bytesPerTick;
    std::chrono::milliseconds tick;
    std::chrono::milliseconds atMost;
};
void PrintTo(const EndlessCase& c, std::ostream* os) {
    *os << c.name;
}

class EndlessTcpPeer : public ::testing::TestWithParam<EndlessCase> {
protected:
    void TearDown() override {
        QRD_CloseNetwork();
        QRD_setTimeout(1000);
    }
};

} // namespace

TEST_P(EndlessTcpPeer, ExchangeEndsWithNoReplyWithinItsBound) {
    const auto& c = GetParam();
    EndlessPeer peer(c.bytesPerTick);
    const auto endpoint = sim::DeviceEndpoint::ListenTcp(peer, 0, {0, c.tick});
    ASSERT_TRUE(endpoint);
    ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", endpoint->Port()), 1);
    QRD_setTimeout(300); // the per-byte wait of serial lines does not shorten a TCP reply
    const auto start = Clock::now();
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_NOREPLY);
    EXPECT_LT(Clock::now() - start, c.atMost);
    // Busy is clear again: the next command finds no link to send on, and is not refused as busy.
    EXPECT_EQ(QRD_CloseNetwork(), 1);
    EXPECT_EQ(QRD_getActive(1, &g_version), QRD_E_LINK);
}

INSTANTIATE_TEST_SUITE_P(
    Tarnet, EndlessTcpPeer,
    ::testing::Values(
        // Past the frame limit without an end byte the reply is given up at once.
        EndlessCase{"Chatter", 64, 1ms, 3s},
        // Too slow to reach the frame limit: the reply's whole wait of about 10 s ends it.
        EndlessCase{"Trickle", 1, 60ms, 13s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TarnetTcpClose, CloseFromAnotherThreadEndsAWaitingExchange) {
    EndlessPeer peer(1);
    const auto endpoint = sim::DeviceEndpoint::ListenTcp(peer, 0, {0, 60ms});
    ASSERT_TRUE(endpoint);
    ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", endpoint->Port()), 1);
    auto closed = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(300ms);
        return QRD_CloseNetwork();
    });
    const auto start = Clock::now();
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_NOREPLY);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(closed.get(), 1);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), QRD_E_LINK); // nothing left to send on

    // A new connection works as before.
    sim::SimTag tag;
    sim::BusReaderSim reader(tag, ReaderAt1WithTcp());
    ASSERT_TRUE(reader.Start());
    ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", reader.TcpPort()), 1);
    EXPECT_EQ(QRD_getVersion(1, 0, &g_version), 0);
    EXPECT_EQ(QRD_CloseNetwork(), 1);
}
