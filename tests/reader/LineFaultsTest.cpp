// Every backend on a line that misbehaves as real lines do, paced at its reader's line rate, and in each form
// a reader may give its replies where the protocol leaves it open: a read of tag words made of the bytes that
// frame formats reserve either equals the simulated tag or fails with a code, and the writes, RF on and the
// inventory that a measurement needs pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CReader.h"
#include "ReaderFixture.h"
#include "SimulatedReader.h"

namespace {

using namespace std::chrono_literals;

struct FaultCase {
    std::string name;
    sim::ReaderKind reader;
    bool unstuffedReplies;
    sim::ReplyForm replyForm;
    sim::LineFaults faults;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// One simulated reader of any kind at its line rate, with a tag whose USER words are made of reserved bytes.
class LineFaultsTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulated.Start());
        MapComPorts({simulated.DevicePath()});
        reader.SelectScan(BackendOf(GetParam().reader));
        reader.SetBusAddresses({.device = 63, .pc = 17});
        ASSERT_TRUE(reader.ScanCom(1));
        ASSERT_EQ(reader.Inventory(inventory, CReader::Attempts::Full), 0) << console.All();
        simulated.SetLineFaults(GetParam().faults);
    }

    static int BackendOf(sim::ReaderKind kind) {
        switch (kind) {
        case sim::ReaderKind::Harting:
            return CReader::BackendHarting;
        case sim::ReaderKind::Scemtec:
            return CReader::BackendScemtec;
        case sim::ReaderKind::Metratec:
            return CReader::BackendMetratec;
        default:
            return CReader::BackendTervik;
        }
    }

    // The EPC starts with E2, as the METRATEC inventory asks.
    sim::SimTag tag{[] {
        sim::TagOptions options;
        options.specialBytes = true;
        options.epc = {0xE200, 0x3412, 0xDC03, 0x0118, 0x0001, 0x7B20};
        return options;
    }()};
    sim::SimulatedReader simulated{tag,
                                   {.kind = GetParam().reader,
                                    .unstuffedReplies = GetParam().unstuffedReplies,
                                    .replyForm = GetParam().replyForm,
                                    .paced = true}};
    CollectingConsole console;
    CReader reader{&console};
    char inventory[CReader::kTextSize] = {}; // on a clean line
};

// Three pieces: a reply that comes too late for its piece must not pass as the reply of the next one.
TEST_P(LineFaultsTest, ReadEqualsTheTag) {
    const int count = 3 * (GetParam().reader == sim::ReaderKind::Metratec ? 32 : 8);
    std::vector<int32_t> words(count + 1, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), sim::BankUser, 0, count), 0) << console.All();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(words[i], tag.Word(sim::BankUser, i)) << "word " << i << "\n" << console.All();
    }
    EXPECT_EQ(words[count], -1);
}

// The same in each form a reader may give its replies in.
using ReplyFormsTest = LineFaultsTest;

// What a measurement needs of the reader: a configuration word and the start command word written, the
// field on, words read and the tag found.
TEST_P(ReplyFormsTest, WritesRfOnReadsAndInventoryPass) {
    constexpr int kLogSizeWord = 10;
    constexpr int kCommandWord = 14;
    ASSERT_EQ(reader.WriteBank(sim::BankTid, kLogSizeWord, 0x0005), 0) << console.All();
    EXPECT_EQ(tag.Word(sim::BankTid, kLogSizeWord), 0x0005);
    ASSERT_EQ(reader.WriteBank(sim::BankTid, kCommandWord, sim::SimTag::kCmdStart), 0) << console.All();
    EXPECT_EQ(tag.Word(sim::BankTid, kCommandWord), sim::SimTag::kCmdStart);
    ASSERT_EQ(reader.RfOn(), 0) << console.All();
    std::vector<int32_t> words(17, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), sim::BankUser, 0, 16), 0) << console.All();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], tag.Word(sim::BankUser, i)) << "word " << i << "\n" << console.All();
    }
    char text[CReader::kTextSize] = {};
    ASSERT_EQ(reader.Inventory(text, CReader::Attempts::Full), 0) << console.All();
    EXPECT_STREQ(text, inventory) << console.All();
}

// The reader takes 30 ms for each answer, and every third reply is hit, so that some piece's first attempt
// fails and its second one passes: on the reader's own serial lines a second attempt follows a marker
// request, two replies after the first. `replyForms`: each reader in each form its replies may take, under
// the faults that hit a write's reply hardest; otherwise each reader in its usual form under every fault.
std::vector<FaultCase> Cases(bool replyForms) {
    struct Named {
        const char* name;
        sim::ReaderKind reader;
        bool unstuffedReplies;
        sim::ReplyForm replyForm;
    };
    using sim::ReplyForm;
    const Named readers[] = {{"Tervik", sim::ReaderKind::Tervik, false, ReplyForm::Usual},
                             {"HartingStuffed", sim::ReaderKind::Harting, false, ReplyForm::Usual},
                             {"HartingUnstuffed", sim::ReaderKind::Harting, true, ReplyForm::Usual},
                             {"Scemtec", sim::ReaderKind::Scemtec, false, ReplyForm::Usual},
                             {"ScemtecOtherForm", sim::ReaderKind::Scemtec, false, ReplyForm::Other},
                             {"Metratec", sim::ReaderKind::Metratec, false, ReplyForm::Usual},
                             {"MetratecOtherForm", sim::ReaderKind::Metratec, false, ReplyForm::Other}};
    struct Fault {
        const char* name;
        sim::LineFaults faults;
        bool ownLinesOnly; // the bus library keeps its replies in step itself
        bool forWrites;
    };
    constexpr auto kWork = 30ms;
    const Fault faults[] = {{"Clean", {.answerTime = kWork}, false, true},
                            {"Late", {.answerTime = kWork, .lateEvery = 3}, false, false},
                            // The late reply goes out after the replies to the requests that follow it.
                            {"LateOvertaken",
                             {.answerTime = kWork, .lateEvery = 3, .lateBy = 1500ms, .lateOvertakes = true},
                             true,
                             true},
                            {"Junk", {.answerTime = kWork, .junkEvery = 3}, false, false},
                            {"Cut", {.answerTime = kWork, .cutEvery = 3}, false, false},
                            {"Garbled", {.answerTime = kWork, .garbleEvery = 3}, false, true}};
    std::vector<FaultCase> cases;
    for (const Named& r : readers) {
        for (const Fault& f : faults) {
            if ((f.ownLinesOnly && r.reader == sim::ReaderKind::Tervik) ||
                (replyForms ? !f.forWrites : r.replyForm != ReplyForm::Usual)) {
                continue;
            }
            cases.push_back(
                {std::string(r.name) + f.name, r.reader, r.unstuffedReplies, r.replyForm, f.faults});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, LineFaultsTest, ::testing::ValuesIn(Cases(false)),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Readers, ReplyFormsTest, ::testing::ValuesIn(Cases(true)),
                         [](const auto& info) { return info.param.name; });

} // namespace
