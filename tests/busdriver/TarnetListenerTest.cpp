// The listener and message polling on a pseudo-terminal and on loopback TCP: states and codes, messages
// delivered oldest first, frames it drops, the queue emptied by a command, and the hand-over to an exchange.
#include "MessageQueue.h"
#include "TarnetTestSupport.h"

#include <chrono>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::BusBytes;

namespace {

// The next message, waiting up to `timeout` for it to arrive.
int32_t NextMessage(MessageRecord& record, std::chrono::milliseconds timeout = 2s) {
    const auto deadline = Clock::now() + timeout;
    int32_t result;
    while ((result = QRD_Listener(&record)) == QRD_E_NOMESSAGE && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return result;
}

class Listening : public TarnetOnEitherLink {
protected:
    void SetUp() override {
        TarnetOnEitherLink::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The reader is there, and over TCP it has taken the connection, before any message is sent.
        ASSERT_EQ(QRD_getActive(1, nullptr), 0);
        sim.ClearRequests();
    }

    Bytes TagId() const {
        Bytes id;
        for (uint16_t word : tag.PcAndEpc()) {
            id.push_back(static_cast<uint8_t>(word >> 8));
            id.push_back(static_cast<uint8_t>(word));
        }
        return id;
    }
};

MessageRecord Filled() {
    MessageRecord record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

Bytes IdOf(const MessageRecord& m) {
    return Bytes(m.id, m.id + m.idLength);
}

// A status message whose one data byte counts.
BusBytes Numbered(uint8_t number) {
    return {0x0D, 0x00, number};
}

INSTANTIATE_TEST_SUITE_P(Tarnet, Listening, ::testing::Values(Link::Serial, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Serial ? "Serial" : "Tcp"; });

} // namespace

TEST_P(Listening, CodesOfEachState) {
    MessageRecord record{};
    EXPECT_EQ(QRD_Listener(&record), QRD_E_NOLISTENER); // never started
    EXPECT_EQ(QRD_stopListener(), 0);
    EXPECT_EQ(QRD_startListener(), 0);
    EXPECT_EQ(QRD_startListener(), QRD_E_LISTENING);
    EXPECT_EQ(QRD_Listener(&record), QRD_E_NOMESSAGE);
    EXPECT_EQ(QRD_Listener(nullptr), QRD_E_ARGUMENT);
    EXPECT_EQ(QRD_stopListener(), 0);
    EXPECT_EQ(QRD_Listener(&record), QRD_E_NOLISTENER);
    EXPECT_EQ(QRD_startListener(), 0);
    EXPECT_EQ(QRD_Listener(&record), QRD_E_NOMESSAGE);
    EXPECT_TRUE(sim.Requests().empty()); // listening sends nothing
}

TEST_P(Listening, ThreeKindsDeliveredOldestFirst) {
    const BusBytes longForm = sim.TransponderMessage();
    ASSERT_EQ(QRD_MessageSwitch(1, 2), 0);
    const BusBytes shortForm = sim.TransponderMessage();
    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendUnsolicited(0x11, longForm);
    sim.SendUnsolicited(0x11, Numbered(7));
    sim.SendUnsolicited(0x11, shortForm);

    MessageRecord m = Filled();
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_LONG);
    EXPECT_EQ(m.tagType, 5);
    EXPECT_EQ(m.format, 0);
    EXPECT_EQ(IdOf(m), TagId());
    EXPECT_EQ(m.blockCount, 0xA5); // no block part: left as it was

    m = Filled();
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_STATUS);
    EXPECT_EQ(m.blockSize, 1);
    EXPECT_EQ(m.blockData[0], 7);
    EXPECT_EQ(m.idLength, 0xA5);

    m = Filled();
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_SHORT);
    EXPECT_EQ(m.tagType, 5);
    EXPECT_EQ(IdOf(m), TagId());
    EXPECT_EQ(m.header[2], 0xA5);

    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOMESSAGE);
}

TEST_P(Listening, DropsWhatIsNoMessage) {
    ASSERT_EQ(QRD_startListener(), 0);
    using sim::BusReaderSim;
    const auto framing = tarnet::Stuffing::On;
    BusBytes withPreamble = BusReaderSim::AnswerFrame(framing, 0x11, 0x01, Numbered(2));
    withPreamble.insert(withPreamble.begin(), {0xFF, 0xFF, 0xFF});
    sim.SendBytes(BusReaderSim::AnswerFrame(framing, 0x11, 0x01, Numbered(0), 0x5A)); // wrong checksum
    sim.SendUnsolicited(0x11, {0x02, 0x00, 1, 2, 3}); // a reply, not a message
    sim.SendUnsolicited(0x22, Numbered(1));           // for another host
    sim.SendBytes(withPreamble);
    sim.SendBytes({0x12, 0x34, 0xFE}); // noise up to an end byte
    sim.SendUnsolicited(0x11, Numbered(3));

    MessageRecord m{};
    for (uint8_t expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(NextMessage(m), 0) << int(expected);
        EXPECT_EQ(m.kind, TARNET_MESSAGE_STATUS);
        EXPECT_EQ(m.blockData[0], expected);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOMESSAGE);
}

// A reply that comes while the listener runs was owed to an exchange that gave up on it: the line is in doubt
// then, and the next read is confirmed by a second exchange. Messages alone leave the line as it was.
TEST_P(Listening, AReplyNobodyAwaitsPutsTheLineInDoubt) {
    tag.WriteWord(sim::BankUser, 0, 0x1234);
    const auto requestsOfARead = [&] {
        sim.ClearRequests();
        int32_t result = 0;
        EXPECT_EQ(ReadUserWord(0, result), 0x1234);
        return sim.Requests().size();
    };
    MessageRecord m{};
    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendUnsolicited(0x11, Numbered(1));
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(requestsOfARead(), 1u);

    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendUnsolicited(0x11, {0x88, 0x00, 0x00, 0x02, 0x12, 0x34}); // the answer to an earlier read
    sim.SendUnsolicited(0x11, Numbered(2));
    ASSERT_EQ(NextMessage(m), 0); // behind the reply: the listener has seen it
    EXPECT_EQ(m.blockData[0], 2);
    EXPECT_EQ(requestsOfARead(), 2u);
}

TEST_P(Listening, CutMessageIsReportedAndTheNextOneStillComes) {
    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendUnsolicited(0x11, {0x41, 0x00, 1, 2, 3, 0x10, 0x00, 0x00, 12, 0xE2}); // announces 12 ID bytes
    sim.SendUnsolicited(0x11, Numbered(4));
    MessageRecord m = Filled();
    EXPECT_EQ(NextMessage(m), QRD_E_MEMORY);
    EXPECT_EQ(m.kind, 0xA5);
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.blockData[0], 4);
}

TEST_P(Listening, BurstArrivesWholeAndInOrder) {
    ASSERT_EQ(QRD_startListener(), 0);
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i) {
        sim.SendUnsolicited(0x11, Numbered(static_cast<uint8_t>(i)));
    }
    const auto start = Clock::now();
    MessageRecord m{};
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(NextMessage(m), 0) << i;
        ASSERT_EQ(m.blockData[0], i);
    }
    // Buffered input is worked off without the idle sleep between frames.
    EXPECT_LT(Clock::now() - start, 1500ms);
}

// A host that takes no messages: the queue keeps the newest ones, in order.
TEST_P(Listening, FullQueueDropsTheOldest) {
    ASSERT_EQ(QRD_startListener(), 0);
    constexpr int kMessages = static_cast<int>(tarnet::CMessageQueue::kMaxFrames) + 76;
    for (int i = 0; i < kMessages; ++i) {
        sim.SendUnsolicited(0x11, {0x0D, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    }
    // The listener works off a burst without sleeping; a few kilobytes take milliseconds.
    std::this_thread::sleep_for(2s);
    MessageRecord m{};
    for (int i = kMessages - static_cast<int>(tarnet::CMessageQueue::kMaxFrames); i < kMessages; ++i) {
        ASSERT_EQ(QRD_Listener(&m), 0) << i;
        ASSERT_EQ(m.blockData[0] << 8 | m.blockData[1], i);
    }
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOMESSAGE);
}

TEST_P(Listening, CommandStopsTheListenerAndEmptiesTheQueue) {
    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendUnsolicited(0x11, Numbered(1));
    MessageRecord m{};
    ASSERT_EQ(NextMessage(m), 0);
    sim.SendUnsolicited(0x11, Numbered(2));
    sim.SendUnsolicited(0x11, Numbered(3));
    std::this_thread::sleep_for(400ms); // both are in the queue by now
    VersionRecord version{};
    EXPECT_EQ(QRD_getActive(1, &version), 0);
    EXPECT_EQ(version.deviceType, 3);
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOLISTENER);
    ASSERT_EQ(QRD_startListener(), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOMESSAGE);
    // Listening goes on after the restart.
    sim.SendUnsolicited(0x11, Numbered(4));
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.blockData[0], 4);
}

TEST_P(Listening, StopAndExchangeDoNotWaitForALongRead) {
    // Per-byte waits of 3 s, a reader in the middle of a frame: the listener is deep in a read.
    QRD_setTimeout(3000);
    ASSERT_EQ(QRD_startListener(), 0);
    sim.SendBytes({0xFF, 0xFF, 0xFD, 0x11, 0x01});
    std::this_thread::sleep_for(100ms);
    auto start = Clock::now();
    EXPECT_EQ(QRD_stopListener(), 0);
    EXPECT_LT(Clock::now() - start, 300ms);

    ASSERT_EQ(QRD_startListener(), 0);
    std::this_thread::sleep_for(100ms);
    start = Clock::now();
    EXPECT_EQ(QRD_ResetStatus(1), 0);
    EXPECT_LT(Clock::now() - start, 600ms);
    EXPECT_EQ(sim.Requests().size(), 1u);
}

using ListeningOnAPortJustOpened = TarnetOnPty;

// A port just opened waits 3 s for each byte until the first exchange's drain, whatever time-out was set
// while it was closed; from then on it waits that time-out. A message cut by a pause longer than the
// time-out still comes whole before that exchange, and is dropped after it.
TEST_F(ListeningOnAPortJustOpened, WaitsLongForEachByteUntilTheFirstDrain) {
    constexpr int32_t kShortMs = 150;
    ASSERT_EQ(QRD_Close(), 1);
    ASSERT_EQ(QRD_setTimeout(kShortMs), 1);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    const BusBytes wire = sim::BusReaderSim::AnswerFrame(tarnet::Stuffing::On, 0x11, 0x01, Numbered(7));
    const auto sendWithAPause = [&] {
        const auto half = wire.begin() + static_cast<long>(wire.size() / 2);
        sim.SendBytes(BusBytes(wire.begin(), half));
        std::this_thread::sleep_for(800ms);
        sim.SendBytes(BusBytes(half, wire.end()));
    };
    MessageRecord m{};
    ASSERT_EQ(QRD_startListener(), 0);
    sendWithAPause();
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.blockData[0], 7);

    ASSERT_EQ(QRD_getActive(1, nullptr), 0); // drains first; stops the listener
    EXPECT_EQ(QRD_getTimeout(), kShortMs);
    ASSERT_EQ(QRD_startListener(), 0);
    sendWithAPause();
    sim.SendUnsolicited(0x11, Numbered(8));
    ASSERT_EQ(NextMessage(m), 0);
    EXPECT_EQ(m.blockData[0], 8);
}

TEST_P(Listening, PollingDeliversTheReadersPendingMessage) {
    MessageRecord m = Filled();
    ASSERT_EQ(QRD_Polling(1, &m), 0);
    MessageRecord nothing = Filled();
    nothing.kind = TARNET_MESSAGE_NOTHING;
    EXPECT_EQ(std::memcmp(&m, &nothing, sizeof m), 0); // only the kind

    sim.QueueForPolling(sim.TransponderMessage());
    sim.QueueForPolling({0x41, 0x80});          // a poll reply with an error status
    sim.QueueForPolling({0x99, 0x00, 1, 2, 3}); // no answer to a poll: refused, the record stays
    ASSERT_EQ(QRD_Polling(1, &m), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_LONG);
    EXPECT_EQ(IdOf(m), TagId());
    const MessageRecord before = m;
    EXPECT_EQ(QRD_Polling(1, &m), -3128);
    EXPECT_EQ(QRD_Polling(1, &m), QRD_E_LINK);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);

    // A poll is an exchange: it stops the listener. The refused reply left the line in doubt, and a poll's
    // answer cannot be confirmed by a second poll, which takes the next message: it fails, the record stays.
    ASSERT_EQ(QRD_startListener(), 0);
    EXPECT_EQ(QRD_Polling(0, &m), QRD_E_NOREPLY);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOLISTENER);
    // Polls only: the link may prove the line in step with requests of its own after the refused reply.
    size_t polls = 0;
    for (const auto& r : sim.Requests()) {
        polls += r.Command() == 0x0B ? 1 : 0;
    }
    EXPECT_EQ(polls, 5u);
}

TEST(MessageQueue, KeepsTheNewestFramesAndCountsWhatItDrops) {
    std::atomic<int32_t> dropped{0};
    tarnet::CMessageQueue queue(&dropped);
    constexpr size_t kMax = tarnet::CMessageQueue::kMaxFrames;
    for (size_t i = 0; i < kMax; ++i) {
        ASSERT_TRUE(queue.Append({static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}));
    }
    EXPECT_EQ(dropped.load(), 0);
    for (size_t i = kMax; i < kMax + 3; ++i) {
        ASSERT_TRUE(queue.Append({static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}));
    }
    EXPECT_EQ(dropped.load(), 3);
    EXPECT_EQ(queue.Count(), kMax);
    EXPECT_EQ(queue.Take(), Bytes({0x00, 0x03}));
    // Room again: nothing more is dropped.
    ASSERT_TRUE(queue.Append({0xAA}));
    EXPECT_EQ(dropped.load(), 3);
    ASSERT_TRUE(queue.Clear());
    EXPECT_EQ(queue.Take(), std::nullopt);
}
