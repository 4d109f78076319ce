// Replies owed to earlier requests, at the reader's line rate: late beyond the reply time-out, sent twice,
// overtaken (the reader answers the requests that follow first, and the late reply after theirs), or still on
// their way when the host closes and opens the link again (also from another thread) or listens in between.
// Many distinct USER words are read through the exports, one at a time or 8 a piece as tagmeter reads them
// (through a tag function or a block read); each comes back as the tag's own word or as a failure code, never
// as another word, and the line recovers.
//
// TCP runs through tagsim's relay in front of the reader's line, as a serial-to-network converter: a reply on
// its way when the host reconnects reaches the new connection.
#include "ReaderRelay.h"
#include "TarnetTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What the host does around the faulty replies.
enum class Host {
    JustReads,
    ReopensAfterAMiss,        // a reply times out, the link is closed and opened again
    ReopensFromAnotherThread, // the link is closed and opened again while a reply is awaited
    ListensBetweenReads,      // the listener is started before each read, and the read stops it
};

// How the words are read.
enum class Read {
    Word,               // one word through a tag function
    PieceByTagFunction, // 8 words through a tag function
    PieceByBlocks,      // 8 words through a block read
};

struct OwedCase {
    const char* name;
    Link link;
    sim::LineFaults faults; // while reading
    Host host;
    std::chrono::milliseconds lateOnce; // the first reply of the reads comes this late (0: on time)
    int32_t replyTimeoutMs;
    int reads;
    Read read = Read::Word;
};
void PrintTo(const OwedCase& c, std::ostream* os) {
    *os << c.name;
}

// A reader that takes 30 ms for each answer and sends every fifth reply 2.5 s late, after the replies to the
// requests that follow it; also with every seventh reply sent twice.
constexpr sim::LineFaults kOvertaken{
    .answerTime = 30ms, .lateEvery = 5, .lateBy = 2500ms, .lateOvertakes = true};
constexpr sim::LineFaults kOvertakenAndRepeated{.answerTime = 30ms,
                                                .lateEvery = 5,
                                                .lateBy = 2500ms,
                                                .lateOvertakes = true,
                                                .repeatEvery = 7,
                                                .repeatAfter = 300ms};

const OwedCase kCases[] = {
    {"LateBy2500Every5th", Link::Serial, {.lateEvery = 5, .lateBy = 2500ms}, Host::JustReads, 0ms, 400, 20},
    {"RepeatedAfter300Every5th",
     Link::Serial,
     {.repeatEvery = 5, .repeatAfter = 300ms},
     Host::JustReads,
     0ms,
     400,
     30},
    // The copy comes within the next request's reply wait.
    {"RepeatedAfter600Every5th",
     Link::Serial,
     {.repeatEvery = 5, .repeatAfter = 600ms},
     Host::JustReads,
     0ms,
     700,
     30},
    {"TcpRepeatedAfter300Every5th",
     Link::Tcp,
     {.repeatEvery = 5, .repeatAfter = 300ms},
     Host::JustReads,
     0ms,
     400,
     30},
    {"TcpRepeatedAfter600Every5th",
     Link::Tcp,
     {.repeatEvery = 5, .repeatAfter = 600ms},
     Host::JustReads,
     0ms,
     400,
     30},
    {"ReopenedAfterATimeOut", Link::Serial, {}, Host::ReopensAfterAMiss, 600ms, 400, 10},
    // A TCP reply waits about 10 s.
    {"TcpReopenedAfterATimeOut", Link::Tcp, {}, Host::ReopensAfterAMiss, 11000ms, 400, 10},
    {"TcpReopenedFromAnotherThread", Link::Tcp, {}, Host::ReopensFromAnotherThread, 600ms, 400, 10},
    {"LateBy2500Every5thListeningBetween",
     Link::Serial,
     {.lateEvery = 5, .lateBy = 2500ms},
     Host::ListensBetweenReads,
     0ms,
     400,
     20},
    // A reply overtaken by those of the requests behind it passes every marker: its data give it away.
    {"OvertakenBy2500Every5th", Link::Serial, kOvertaken, Host::JustReads, 0ms, 400, 40,
     Read::PieceByTagFunction},
    {"OvertakenBy2500Every5thInBlocks", Link::Serial, kOvertaken, Host::JustReads, 0ms, 400, 40,
     Read::PieceByBlocks},
    {"OvertakenAndRepeated", Link::Serial, kOvertakenAndRepeated, Host::JustReads, 0ms, 400, 40,
     Read::PieceByTagFunction},
    {"OvertakenAndRepeatedInBlocks", Link::Serial, kOvertakenAndRepeated, Host::JustReads, 0ms, 400, 40,
     Read::PieceByBlocks},
    {"OvertakenAndRepeatedWordByWord", Link::Serial, kOvertakenAndRepeated, Host::JustReads, 0ms, 400, 40},
    {"OvertakenReopenedAfterATimeOut", Link::Serial, kOvertaken, Host::ReopensAfterAMiss, 600ms, 400, 30,
     Read::PieceByBlocks},
    {"OvertakenListeningBetween", Link::Serial, kOvertaken, Host::ListensBetweenReads, 0ms, 400, 30,
     Read::PieceByTagFunction},
    {"TcpOvertakenAndRepeated", Link::Tcp, kOvertakenAndRepeated, Host::JustReads, 0ms, 400, 20,
     Read::PieceByBlocks},
    {"TcpOvertakenReopenedFromAnotherThread", Link::Tcp, kOvertaken, Host::ReopensFromAnotherThread, 600ms,
     400, 20, Read::PieceByTagFunction},
};

// A USER word of its own for each word number.
uint16_t WordValue(int word) {
    return static_cast<uint16_t>(0xA000 + 0x0101 * word);
}

class OwedReplies : public ::testing::TestWithParam<OwedCase> {
protected:
    OwedReplies() : sim(tag, PacedReader()) {}

    static sim::BusReaderOptions PacedReader() {
        sim::BusReaderOptions options;
        options.address = 0x01;
        options.baud = sim::BusReaderOptions::kLineBaud;
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        for (int word = 0; word < 64; ++word) {
            tag.WriteWord(sim::BankUser, word, WordValue(word));
        }
        if (GetParam().link == Link::Tcp) {
            std::string error;
            relay = tagsim::ReaderRelay::Connect(sim.DevicePath(), nullptr, error);
            ASSERT_TRUE(relay) << error;
            converter = sim::DeviceEndpoint::ListenTcp(*relay, 0, {0, 2ms});
            ASSERT_TRUE(converter);
        }
        Open();
    }
    void TearDown() override {
        QRD_stopListener();
        QRD_Close();
        QRD_CloseNetwork();
        QRD_setTimeout(1000);
        converter.reset();
        relay.reset();
        sim.Stop();
    }

    void Open() {
        if (GetParam().link == Link::Serial) {
            ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
            ASSERT_EQ(QRD_Open(1, 115200), 1);
        } else {
            ASSERT_EQ(QRD_OpenNetwork("127.0.0.1", converter->Port()), 1);
        }
        QRD_setTimeout(GetParam().replyTimeoutMs);
    }
    void Close() {
        if (GetParam().link == Link::Serial) {
            EXPECT_EQ(QRD_Close(), 1);
        } else {
            EXPECT_EQ(QRD_CloseNetwork(), 1);
        }
    }

    // Reads `word` (the read's `n`-th), or the piece of 8 words it falls in, as the case reads: the tag's own
    // words or a failure code, never other words. True when they were read.
    bool ReadsTrue(int n) {
        const Read read = GetParam().read;
        if (read == Read::Word) {
            const int word = n % 64;
            int32_t result = 0;
            const int32_t got = ReadUserWord(word, result);
            if (result == 0) {
                EXPECT_EQ(got, WordValue(word)) << "word " << word;
                return got == WordValue(word);
            }
            EXPECT_TRUE(result == QRD_E_NOREPLY || result == QRD_E_TAG) << "word " << word << ": " << result;
            return false;
        }
        const int first = 8 * (n % 8);
        std::vector<int32_t> got(8, -1);
        int32_t result;
        if (read == Read::PieceByTagFunction) {
            const uint8_t function[5] = {0x10, static_cast<uint8_t>(2 * first), 0x00, 0x03, 16};
            CountedBytes answer{};
            result = QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, function, answer);
            // The tag's answer: a header byte, the byte count, the bytes.
            for (int i = 0; result == 0 && i < 8 && answer[0] == 18; ++i) {
                got[i] = answer[3 + 2 * i] << 8 | answer[4 + 2 * i];
            }
        } else {
            TransponderRecord record{};
            result = QRD_readBlock(1, 8, 5, 3 * 64 + first, kZeroId.data(), 12, &record);
            for (int i = 0; result == 0 && i < 8 && record.blockCount == 8 && record.blockSize == 2; ++i) {
                got[i] = record.blockData[2 * i] << 8 | record.blockData[2 * i + 1];
            }
        }
        if (result != 0) {
            EXPECT_TRUE(result == QRD_E_NOREPLY || result == QRD_E_TAG) << "word " << first << ": " << result;
            return false;
        }
        bool right = true;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(got[i], WordValue(first + i)) << "word " << first + i;
            right = right && got[i] == WordValue(first + i);
        }
        return right;
    }

    sim::SimTag tag;
    sim::BusReaderSim sim;
    std::unique_ptr<tagsim::ReaderRelay> relay;
    std::unique_ptr<sim::DeviceEndpoint> converter;
};

} // namespace

TEST_P(OwedReplies, EveryWordIsTheTagsOrAFailureAndTheLineRecovers) {
    const OwedCase& c = GetParam();
    if (c.lateOnce > 0ms) {
        sim.AddFault(sim::BusFault::Late(c.lateOnce));
    }
    int word = 0;
    switch (c.host) {
    case Host::ReopensAfterAMiss: {
        int32_t result = 0;
        EXPECT_EQ(ReadUserWord(word++, result), -1);
        EXPECT_EQ(result, QRD_E_NOREPLY);
        Close();
        Open();
        break;
    }
    case Host::ReopensFromAnotherThread: {
        auto missed = std::async(std::launch::async, [] {
            int32_t result = 0;
            ReadUserWord(0, result);
            return result;
        });
        ASSERT_TRUE(sim.WaitForRequests(1, 2s));
        std::this_thread::sleep_for(100ms);
        Close();
        Open();
        EXPECT_EQ(missed.get(), QRD_E_NOREPLY);
        ++word;
        break;
    }
    default:
        break;
    }
    sim.SetLineFaults(c.faults);
    int read = 0;
    for (int i = 0; i < c.reads; ++i, ++word) {
        if (c.host == Host::ListensBetweenReads) {
            ASSERT_EQ(QRD_startListener(), 0);
        }
        read += ReadsTrue(word) ? 1 : 0;
    }
    // A late reply costs the read that missed it and, when the marker's reply comes behind it after the
    // marker's bound, the next one.
    EXPECT_GT(read, c.reads / 3);
    EXPECT_GT(sim.FaultedReplies() + (c.lateOnce > 0ms ? 1 : 0), 0);

    // Once the reader is done with its faulty replies, every read works.
    sim.SetLineFaults({});
    std::this_thread::sleep_for(c.faults.lateEvery > 0 ? c.faults.lateBy : 0ms);
    for (int i = 0; i < 3; ++i, ++word) {
        EXPECT_TRUE(ReadsTrue(word)) << "word " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(Tarnet, OwedReplies, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
