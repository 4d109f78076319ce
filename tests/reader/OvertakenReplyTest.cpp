// A reader whose host answers later requests while its radio still works on an earlier one: one reply comes
// late and after the replies to the requests that follow it, falling on each exchange of a short session in
// turn (inventory, TID, EPC, a word written and read back, round after round). Every text and word an
// operation hands back equals the tag's, or the operation fails with its code and console line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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
    bool unstuffedReplies;
};

const SerialReader kReaders[] = {
    {"Scemtec", sim::ReaderKind::Scemtec, CReader::BackendScemtec, false},
    {"HartingStuffed", sim::ReaderKind::Harting, CReader::BackendHarting, false},
    {"HartingUnstuffed", sim::ReaderKind::Harting, CReader::BackendHarting, true},
    {"Metratec", sim::ReaderKind::Metratec, CReader::BackendMetratec, false},
};

// A round has from fifteen exchanges (SCEMTEC: each one-word read ends with a marker) to twenty-nine
// (METRATEC: the carrier is switched around each bank operation too); the late reply falls on each of the
// first twelve.
constexpr int kLateReplies = 12;
constexpr int kRounds = 2;
constexpr int kWordAddress = 5;
constexpr int kWordsReadBack = 6; // the word written and the five behind it

using Param = std::tuple<SerialReader, int>;

class OvertakenReply : public ::testing::TestWithParam<Param> {
protected:
    const SerialReader& Under() const { return std::get<SerialReader>(GetParam()); }

    void SetUp() override {
        ASSERT_TRUE(simulated.Start());
        MapComPorts({simulated.DevicePath()});
        reader.SelectScan(Under().number);
        reader.SetBusAddresses({.device = 63, .pc = 17});
        ASSERT_TRUE(reader.ScanCom(1)) << console.All();
        // What the texts and words are on a clean line.
        ASSERT_EQ(reader.Inventory(inventory, CReader::Attempts::Full), 0) << console.All();
        ASSERT_EQ(reader.ReadTid(tid), 0) << console.All();
        hasEpc = reader.ReadEpc(epc.data()) == 0;
    }

    // A failed operation says so on the console; its output stays as it was.
    void ExpectFailureLine(int32_t result) {
        EXPECT_TRUE(console.Has("  Failed (" + std::to_string(result) +
                                "): " + reader::ReaderResultText(result) + "\n"))
            << console.All();
    }
    void ExpectText(int32_t result, const char* text, const char* expected, const char* before) {
        if (result == 0) {
            EXPECT_STREQ(text, expected) << console.All();
        } else {
            ExpectFailureLine(result);
            EXPECT_STREQ(text, before) << console.All();
        }
    }

    void Session() {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            char text[CReader::kTextSize] = "unchanged";
            ExpectText(reader.Inventory(text, CReader::Attempts::Full), text, inventory, "unchanged");
            std::strcpy(text, "unchanged");
            ExpectText(reader.ReadTid(text), text, tid, "unchanged");
            if (hasEpc) {
                std::vector<int32_t> words(8, -1);
                const int32_t result = reader.ReadEpc(words.data());
                if (result == 0) {
                    EXPECT_EQ(words, epc) << console.All();
                } else {
                    ExpectFailureLine(result);
                }
            }
            const uint16_t value = static_cast<uint16_t>(0x1230 + round);
            const int32_t written = reader.WriteBank(sim::BankUser, kWordAddress, value);
            if (written != 0) {
                ExpectFailureLine(written);
            }
            // Read back right after the write, then the words behind it one by one (a late reply of one of
            // them looks like the reply to any other): each the word the tag holds, whatever the write
            // reported.
            for (int address = kWordAddress; address < kWordAddress + kWordsReadBack; ++address) {
                std::vector<int32_t> word(address + 2, -1);
                const int32_t result = reader.ReadBank(word.data(), sim::BankUser, address, 1);
                if (result == 0) {
                    EXPECT_EQ(word[address], tag.Word(sim::BankUser, address)) << "word " << address << "\n"
                                                                               << console.All();
                    if (address == kWordAddress && written == 0) {
                        EXPECT_EQ(word[address], value) << console.All();
                    }
                } else {
                    ExpectFailureLine(result);
                    EXPECT_EQ(word[address], -1);
                }
                EXPECT_EQ(word[address + 1], -1);
            }
        }
    }

    // An EPC that the METRATEC inventory takes (it starts with E2).
    sim::SimTag tag{{.epc = {0xE200, 0x3412, 0xDC03, 0x0118, 0x0001, 0x7B20}}};
    sim::SimulatedReader simulated{tag,
                                   {.kind = Under().kind,
                                    .busAddress = 63,
                                    .unstuffedReplies = Under().unstuffedReplies,
                                    .paced = true}};
    CollectingConsole console;
    CReader reader{&console};
    char inventory[CReader::kTextSize] = {};
    char tid[CReader::kTextSize] = {};
    std::vector<int32_t> epc = std::vector<int32_t>(8, -1);
    bool hasEpc = false;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << std::get<SerialReader>(p).name << "Reply" << std::get<int>(p);
}

} // namespace

// The late reply comes 1.2 s after its request, past the read time-out: the exchange gives up, and the reply
// comes a few exchanges after the one that asked again, while the line seems in step.
TEST_P(OvertakenReply, TextsAndWordsEqualTheTagOrFail) {
    simulated.SetLineFaults({.answerTime = 30ms,
                             .lateEvery = std::get<int>(GetParam()),
                             .lateBy = 1200ms,
                             .lateTimes = 1,
                             .lateOvertakes = true});
    Session();
    // Once the late reply is in, the reader answers as before.
    std::this_thread::sleep_for(1200ms);
    simulated.SetLineFaults({});
    std::vector<int32_t> word(kWordAddress + 1, -1);
    ASSERT_EQ(reader.ReadBank(word.data(), sim::BankUser, kWordAddress, 1), 0) << console.All();
    EXPECT_EQ(word[kWordAddress], tag.Word(sim::BankUser, kWordAddress));
}

INSTANTIATE_TEST_SUITE_P(Readers, OvertakenReply,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::Range(1, kLateReplies + 1)),
                         [](const auto& info) {
                             return std::string(std::get<SerialReader>(info.param).name) + "Reply" +
                                    std::to_string(std::get<int>(info.param));
                         });
