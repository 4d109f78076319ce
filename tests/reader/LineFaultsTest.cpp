// Every backend on a line that misbehaves as real lines do, paced at its reader's line rate: a read of tag
// words made of the bytes that frame formats reserve either equals the simulated tag or fails with a code.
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

    sim::SimTag tag{[] {
        sim::TagOptions options;
        options.specialBytes = true;
        return options;
    }()};
    sim::SimulatedReader simulated{
        tag, {.kind = GetParam().reader, .unstuffedReplies = GetParam().unstuffedReplies, .paced = true}};
    CollectingConsole console;
    CReader reader{&console};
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

// The reader takes 30 ms for each answer, and every third reply is hit, so that some piece's first attempt
// fails and its second one passes: on the reader's own serial lines a second attempt follows a marker
// request, two replies after the first.
std::vector<FaultCase> Cases() {
    struct Named {
        const char* name;
        sim::ReaderKind reader;
        bool unstuffedReplies;
    };
    const Named readers[] = {{"Tervik", sim::ReaderKind::Tervik, false},
                             {"HartingStuffed", sim::ReaderKind::Harting, false},
                             {"HartingUnstuffed", sim::ReaderKind::Harting, true},
                             {"Scemtec", sim::ReaderKind::Scemtec, false},
                             {"Metratec", sim::ReaderKind::Metratec, false}};
    struct Fault {
        const char* name;
        sim::LineFaults faults;
    };
    constexpr auto kWork = 30ms;
    const Fault faults[] = {{"Clean", {.answerTime = kWork}},
                            {"Late", {.answerTime = kWork, .lateEvery = 3}},
                            {"Junk", {.answerTime = kWork, .junkEvery = 3}},
                            {"Cut", {.answerTime = kWork, .cutEvery = 3}},
                            {"Garbled", {.answerTime = kWork, .garbleEvery = 3}}};
    std::vector<FaultCase> cases;
    for (const Named& r : readers) {
        for (const Fault& f : faults) {
            cases.push_back({std::string(r.name) + f.name, r.reader, r.unstuffedReplies, f.faults});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, LineFaultsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
