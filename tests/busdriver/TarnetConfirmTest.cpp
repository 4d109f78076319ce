// Words confirmed by their content while the line is in doubt, at the reader's line rate. A reader that
// answers a later request first and sends an earlier reply late ("overtaken") defeats every marker and wait:
// each export that reports data must then give its own request's data or a failure code, never the data of
// another request. Also: what a line in doubt costs, which exports cannot confirm, and that the doubt belongs
// to the port it arose on.
#include "QuietLine.h"
#include "TarnetTestSupport.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::BusBytes;
using sim::BusFault;

namespace {

using Record = Guarded<sizeof(TransponderRecord)>;

// The reader's and the tag's contents change from one call to the next (a generation g), so that a reply
// owed to an earlier call carries other data than the call's own. The reader's own data come from a script
// that puts g into every reply; the tag's from its memory, written for each g.
struct Contents {
    sim::SimTag& tag;
    std::atomic<int> generation{0};

    static uint8_t High(int g) { return static_cast<uint8_t>(g >> 8); }
    static uint8_t Low(int g) { return static_cast<uint8_t>(g); }
    static uint16_t UserWord(int g, int word) { return static_cast<uint16_t>((g & 0xFF) << 8 | word); }

    void Prepare(int g) {
        generation = g;
        for (int word = 0; word < 16; ++word) {
            tag.WriteWord(sim::BankUser, word, UserWord(g, word));
        }
        tag.WriteWord(sim::BankEpc, 2, static_cast<uint16_t>(0x3000 + g));
    }

    // Reply data of the reader's own commands for generation g: [command, status, data...].
    static BusBytes VersionReply(uint8_t command, int g, uint8_t selector) {
        return {command, 0x00, 0xC0, High(g), Low(g), selector, 'r', ' ', 0x03, 0x61, Low(g), 0x00};
    }
    std::optional<BusBytes> Answer(const sim::BusRequest& r) const {
        const int g = generation;
        const auto d = r.Data();
        switch (r.Command()) {
        case 0x02:
            return VersionReply(0x02, g, d.empty() ? 0xEE : d[0]);
        case 0x03:
            return VersionReply(0x03, g, 0xAC);
        case 0x85: // a status message, with the trigger time's first byte
            return BusBytes{0x0D, 0x00, High(g), Low(g), d.empty() ? uint8_t{0} : d[0]};
        case 0x0D:
            return BusBytes{0x0D, 0x00, High(g), Low(g), 0x5A};
        case 0x11:
            return BusBytes{0x11, 0x00, High(g), Low(g)};
        case 0x06:
            return BusBytes{0x06, 0x00, High(g), Low(g), 0x01, 0x02, 0x03, 0x04};
        case 0x09:
            return BusBytes{0x09, 0x00, d.size() > 1 ? d[1] : uint8_t{0}, High(g), Low(g)};
        case 0x10: {
            if (d.size() < 2 || d[0] != 0x04) {
                return std::nullopt;
            }
            BusBytes block = {0x10, 0x00, d[1], High(g), Low(g)};
            block.resize(2 + 16, 0x33);
            return block;
        }
        default:
            return std::nullopt;
        }
    }
};

// One export that reports data. `call` calls it for generation g (requests of two shapes in turn, as g is
// even or odd) into `out` and copies what it reported into `got`; `expected` is what generation g reports.
struct DataExport {
    const char* name;
    std::function<int32_t(int g, Record& out, Bytes& got)> call;
    std::function<Bytes(const sim::SimTag& tag, int g)> expected;
};

Bytes Range(const uint8_t* bytes, size_t n) {
    return Bytes(bytes, bytes + n);
}
Bytes Counted(const Record& r) {
    Bytes got;
    for (size_t i = 0; i <= r.At(0); ++i) {
        got.push_back(r.At(i));
    }
    return got;
}
Bytes UserBytes(int g, int firstWord, int words) {
    Bytes bytes;
    for (int w = firstWord; w < firstWord + words; ++w) {
        bytes.push_back(static_cast<uint8_t>(Contents::UserWord(g, w) >> 8));
        bytes.push_back(static_cast<uint8_t>(Contents::UserWord(g, w)));
    }
    return bytes;
}
Bytes VersionBytes(int g, uint8_t selector) {
    const BusBytes reply = Contents::VersionReply(0, g, selector);
    // head d0..d3 and tail d6..d9 as received
    return {reply[2], reply[3], reply[4], reply[5], reply[8], reply[9], reply[10], reply[11]};
}
Bytes VersionOf(Record& r) {
    VersionRecord v;
    std::memcpy(&v, r.Record(), sizeof v);
    return {v.head[0], v.head[1], v.head[2], v.head[3], v.tail[0], v.tail[1], v.tail[2], v.tail[3]};
}
const TransponderRecord& TransponderOf(Record& r) {
    return *reinterpret_cast<const TransponderRecord*>(r.Record());
}

// Selector 0 or 1 (sent as 0x00 and 0x02); 8 words from word 0 or 8; parameter 0x21 or 0x22; and so on.
int Shape(int g) {
    return g % 2;
}

const DataExport kExports[] = {
    {"ReadBlock",
     [](int g, Record& out, Bytes& got) {
         const int32_t r = QRD_readBlock(1, 8, 5, 3 * 64 + 8 * Shape(g), kZeroId.data(), 12,
                                         reinterpret_cast<TransponderRecord*>(out.Record()));
         got = Range(TransponderOf(out).blockData, 16);
         return r;
     },
     [](const sim::SimTag&, int g) { return UserBytes(g, 8 * Shape(g), 8); }},
    {"TagFunctionRead",
     [](int g, Record& out, Bytes& got) {
         const uint8_t function[5] = {0x10, static_cast<uint8_t>(16 * Shape(g)), 0x00, 0x03, 16};
         const int32_t r = QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, function, out.Record());
         got = Counted(out);
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Concat({{18, 0x00, 16}, UserBytes(g, 8 * Shape(g), 8)});
     }},
    {"Inventory",
     [](int g, Record& out, Bytes& got) {
         const int32_t r = QRD_Inventar(1, Shape(g), reinterpret_cast<TransponderRecord*>(out.Record()));
         got = Range(TransponderOf(out).id, TransponderOf(out).idLength);
         return r;
     },
     [](const sim::SimTag& tag, int) {
         Bytes id;
         for (uint16_t w : tag.PcAndEpc()) {
             id.push_back(static_cast<uint8_t>(w >> 8));
             id.push_back(static_cast<uint8_t>(w));
         }
         return id;
     }},
    {"Version",
     [](int g, Record& out, Bytes& got) {
         const int32_t r = QRD_getVersion(1, Shape(g), reinterpret_cast<VersionRecord*>(out.Record()));
         got = VersionOf(out);
         return r;
     },
     [](const sim::SimTag&, int g) { return VersionBytes(g, Shape(g) == 0 ? 0x00 : 0x02); }},
    {"Active",
     [](int, Record& out, Bytes& got) {
         const int32_t r = QRD_getActive(1, reinterpret_cast<VersionRecord*>(out.Record()));
         got = VersionOf(out);
         return r;
     },
     [](const sim::SimTag&, int g) { return VersionBytes(g, 0xAC); }},
    {"TriggerStatusMessage",
     [](int g, Record& out, Bytes& got) {
         const int32_t r = QRD_Trigger(1, Shape(g) == 0 ? 0 : -1, out.Record());
         got = Counted(out);
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Bytes{4, 0x00, Contents::High(g), Contents::Low(g),
                      Shape(g) == 0 ? uint8_t{0xFF} : uint8_t{0x00}};
     }},
    {"Status",
     [](int, Record& out, Bytes& got) {
         const int32_t r = QRD_getStatus(1, out.Record());
         got = Counted(out);
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Bytes{3, Contents::High(g), Contents::Low(g), 0x5A};
     }},
    {"Diagnosis",
     [](int, Record& out, Bytes& got) {
         const int32_t r = QRD_RF_Diagnose(1, out.Record());
         got = Counted(out);
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Bytes{2, Contents::High(g), Contents::Low(g)};
     }},
    {"Timing",
     [](int, Record& out, Bytes& got) {
         const int32_t r = QRD_GetTiming(1, out.Record());
         got = Range(out.Record(), 6);
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Bytes{Contents::Low(g), Contents::High(g), 0x02, 0x01, 0x04, 0x03};
     }},
    {"Configuration",
     [](int g, Record& out, Bytes& got) {
         const auto parameter = static_cast<int32_t>(0x21 + Shape(g));
         const int32_t r =
             QRD_configuration(1, 0, parameter, 0, nullptr, reinterpret_cast<ConfigRecord*>(out.Record()));
         const auto& c = *reinterpret_cast<const ConfigRecord*>(out.Record());
         got = Concat({{c.parameter}, Range(c.value, 2)});
         // The reader's status is the result: 0 here.
         return r;
     },
     [](const sim::SimTag&, int g) {
         return Bytes{static_cast<uint8_t>(0x21 + Shape(g)), Contents::High(g), Contents::Low(g)};
     }},
    {"FileRead",
     [](int g, Record& out, Bytes& got) {
         const int32_t r = QRD_readFileOperation(1, 4 + Shape(g), 0, -1, out.Record());
         got = Counted(out);
         return r;
     },
     [](const sim::SimTag&, int g) {
         Bytes block = {16, static_cast<uint8_t>(4 + Shape(g)), Contents::High(g), Contents::Low(g)};
         block.resize(17, 0x33);
         return block;
     }},
};

// The late reply falls on a call's first exchange or on its second, the one that confirms the first.
struct LateCase {
    DataExport data;
    int lateEvery;
};
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.data.name << " late every " << c.lateEvery;
}

std::vector<LateCase> LateCases() {
    std::vector<LateCase> cases;
    for (const DataExport& e : kExports) {
        for (int every : {1, 2}) {
            cases.push_back({e, every});
        }
    }
    return cases;
}

sim::BusReaderOptions PacedReaderAt1() {
    sim::BusReaderOptions options;
    options.address = 0x01;
    options.baud = sim::BusReaderOptions::kLineBaud;
    return options;
}

class OvertakenReply : public TarnetOnPty, public ::testing::WithParamInterface<LateCase> {
protected:
    OvertakenReply() : TarnetOnPty(PacedReaderAt1()) {}

    void SetUp() override {
        TarnetOnPty::SetUp();
        sim.SetScript([this](const sim::BusRequest& r) { return contents.Answer(r); });
    }

    // One call of generation g: its data are g's, or it fails and reports nothing.
    bool CallsRight(int g) {
        const DataExport& e = GetParam().data;
        contents.Prepare(g);
        Record out;
        Bytes got;
        const int32_t result = e.call(g, out, got);
        EXPECT_TRUE(out.GuardsIntact());
        if (result == 0) {
            EXPECT_EQ(got, e.expected(tag, g)) << "call " << g;
            return got == e.expected(tag, g);
        }
        EXPECT_LT(result, 0) << "call " << g;
        EXPECT_TRUE(out.Untouched(0, sizeof(TransponderRecord))) << "call " << g << ": " << result;
        return false;
    }

    Contents contents{tag};
};

} // namespace

TEST_P(OvertakenReply, NeverGivesAnotherRequestsData) {
    const LateCase& c = GetParam();
    // A garbled reply puts the line in doubt; the call is right all the same.
    sim.AddFault(BusFault::WrongChecksum());
    int g = 0;
    ASSERT_TRUE(CallsRight(g++));

    // The reader takes 30 ms for each answer, and the reply of the lateEvery-th exchange from now comes after
    // those of the requests that follow it. Where it lands depends on how late it is: in front of a request's
    // reply, which follows it a working time later, or between two exchanges. Each round makes it a little
    // later, so that the rounds together cover a whole call.
    QRD_setTimeout(150);
    constexpr int kRounds = 12;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto lateBy = 200ms + round * 6ms;
        const long faulted = sim.FaultedReplies();
        sim.SetLineFaults({.answerTime = 30ms,
                           .lateEvery = c.lateEvery,
                           .lateBy = lateBy,
                           .lateTimes = 1,
                           .lateOvertakes = true});
        const auto start = Clock::now();
        while (Clock::now() - start < lateBy + 200ms) {
            failed += CallsRight(g++) ? 0 : 1;
        }
        EXPECT_EQ(sim.FaultedReplies(), faulted + 1) << "round " << round;
    }
    // A call whose exchanges meet the late reply may run out of them: at most one a round.
    EXPECT_LE(failed, kRounds) << g << " calls";
    sim.SetLineFaults({});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(CallsRight(g++));
    }
}

INSTANTIATE_TEST_SUITE_P(Tarnet, OvertakenReply, ::testing::ValuesIn(LateCases()), [](const auto& info) {
    return std::string(info.param.data.name) + "LateEvery" + std::to_string(info.param.lateEvery);
});

namespace {

// Reads the first 64 USER words as tagmeter does, 8 words a piece; true when every word is the tag's.
bool ReadsUserBank(sim::SimTag& tag, bool byBlocks) {
    for (int piece = 0; piece < 8; ++piece) {
        Record out;
        int32_t result;
        Bytes got;
        if (byBlocks) {
            result = QRD_readBlock(1, 8, 5, 3 * 64 + 8 * piece, kZeroId.data(), 12,
                                   reinterpret_cast<TransponderRecord*>(out.Record()));
            got = Range(TransponderOf(out).blockData, 16);
        } else {
            const uint8_t function[5] = {0x10, static_cast<uint8_t>(16 * piece), 0x00, 0x03, 16};
            result = QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, function, out.Record());
            got = Counted(out);
            got.erase(got.begin(), got.begin() + 3); // count, the tag's header and count
        }
        Bytes words;
        for (int w = 8 * piece; w < 8 * piece + 8; ++w) {
            words.push_back(static_cast<uint8_t>(tag.Word(sim::BankUser, w) >> 8));
            words.push_back(static_cast<uint8_t>(tag.Word(sim::BankUser, w)));
        }
        if (result != 0 || got != words) {
            return false;
        }
    }
    return true;
}

void FillUserBank(sim::SimTag& tag) {
    for (int word = 0; word < 64; ++word) {
        tag.WriteWord(sim::BankUser, word, static_cast<uint16_t>(0xB000 + 0x0103 * word));
    }
}

using HealthyLine = TarnetOnEitherLink;

} // namespace

// On a line where nothing went wrong every piece is one request: confirming costs nothing there.
TEST_P(HealthyLine, AWholeBankReadSendsOneRequestAPiece) {
    FillUserBank(tag);
    for (bool byBlocks : {false, true}) {
        sim.ClearRequests();
        EXPECT_TRUE(ReadsUserBank(tag, byBlocks));
        const auto requests = sim.Requests();
        ASSERT_EQ(requests.size(), 8u);
        for (const auto& r : requests) {
            EXPECT_EQ(r.Command(), byBlocks ? 0x83 : 0x88);
        }
    }
    VersionRecord version;
    sim.ClearRequests();
    EXPECT_EQ(QRD_getVersion(1, 0, &version), 0);
    EXPECT_EQ(sim.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tarnet, HealthyLine, ::testing::Values(Link::Serial, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Serial ? "Serial" : "Tcp"; });

namespace {

using LineInDoubt = TarnetOnPty;

// Puts the line in doubt with one garbled reply; the version is right all the same.
void GarbleOneReply(sim::BusReaderSim& sim) {
    sim.AddFault(BusFault::WrongChecksum());
    VersionRecord version;
    ASSERT_EQ(QRD_getVersion(1, 0, &version), 0);
}

} // namespace

// Exports whose answer a second exchange cannot confirm (a time stamp moves on, a poll takes the next
// message, a security change or an unknown tag function may not be repeatable) fail while the line is in
// doubt, and report nothing; reads cost two requests. Once the doubt's spell has passed without a fault, all
// of them work again with one request each.
TEST_F(LineInDoubt, LastsItsSpellAndCostsASecondExchangeForData) {
    FillUserBank(tag);
    GarbleOneReply(sim);
    const auto doubtSince = Clock::now();
    const uint8_t ownFunction[5] = {0x20, 0x00, 0x00, 0x03, 0x02};
    const auto cannotConfirm = [&](int32_t expected) {
        Record counted;
        EXPECT_EQ(QRD_HiresTimestamp(1, counted.Record()), expected);
        if (expected < 0) {
            EXPECT_TRUE(counted.Untouched(0, TARNET_COUNTED_BYTES_SIZE));
        }
        MessageRecord message;
        std::memset(&message, 0xA5, sizeof message);
        EXPECT_EQ(QRD_Polling(1, &message), expected);
        EXPECT_EQ(message.kind, expected < 0 ? 0xA5 : TARNET_MESSAGE_NOTHING);
        int32_t security = 0;
        EXPECT_EQ(QRD_setSecurity(1, 0, 5, 0, nullptr, 0, &security), expected);
        EXPECT_EQ(security, expected < 0 ? -1 : 0);
        Record answer;
        EXPECT_EQ(QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, ownFunction, answer.Record()),
                  expected < 0 ? expected : -3130); // the simulated tag knows no such function
        EXPECT_TRUE(answer.Untouched(0, TARNET_COUNTED_BYTES_SIZE));
    };
    sim.ClearRequests();
    cannotConfirm(QRD_E_NOREPLY);
    EXPECT_EQ(sim.Requests().size(), 4u); // each sent once
    sim.ClearRequests();
    EXPECT_TRUE(ReadsUserBank(tag, false));
    EXPECT_EQ(sim.Requests().size(), 16u);

    std::this_thread::sleep_until(doubtSince + std::chrono::milliseconds(platform::kDoubtSpellMs) + 200ms);
    sim.ClearRequests();
    cannotConfirm(0);
    EXPECT_EQ(sim.Requests().size(), 4u);
    sim.ClearRequests();
    EXPECT_TRUE(ReadsUserBank(tag, false));
    EXPECT_EQ(sim.Requests().size(), 8u);
}

// The doubt belongs to the port: closed and opened again, the same port stays in doubt; another port starts
// without it, and so does the first one once another was opened in between.
TEST(DoubtOfALink, StaysWithItsPortAndNotWithAnother) {
    sim::SimTag tag;
    FillUserBank(tag);
    sim::BusReaderSim first(tag, {0x01});
    sim::BusReaderSim second(tag, {0x01});
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    ::setenv("TAGMETER_COM_PORTS", (first.DevicePath() + ":" + second.DevicePath()).c_str(), 1);
    const auto requestsOfARead = [&](sim::BusReaderSim& reader) {
        reader.ClearRequests();
        EXPECT_TRUE(ReadsUserBank(tag, true));
        return reader.Requests().size();
    };
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    QRD_setTimeout(kReplyTimeoutMs);
    GarbleOneReply(first);
    EXPECT_EQ(requestsOfARead(first), 16u);
    EXPECT_EQ(QRD_Close(), 1);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    EXPECT_EQ(requestsOfARead(first), 16u);
    ASSERT_EQ(QRD_Open(2, 115200), 1);
    EXPECT_EQ(requestsOfARead(second), 8u);
    ASSERT_EQ(QRD_Open(1, 115200), 1);
    EXPECT_EQ(requestsOfARead(first), 8u);
    QRD_Close();
    QRD_setTimeout(1000);
}
