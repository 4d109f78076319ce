// Every backend on a line that misbehaves as real lines do, paced at its reader's line rate: a read of tag
// words made of the bytes that frame formats reserve either equals the simulated tag or fails with a code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AsciiReaderSim.h"
#include "BusReaderSim.h"
#include "CReader.h"
#include "ReaderFixture.h"

namespace {

using namespace std::chrono_literals;

enum class Reader { Tervik, HartingStuffed, HartingUnstuffed, Scemtec, Metratec };

struct FaultCase {
    const char* name;
    Reader reader;
    sim::LineFaults faults;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// One simulated reader of any kind, with the tag in its field.
class LineFaultsTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        const Reader kind = GetParam().reader;
        if (kind == Reader::Scemtec || kind == Reader::Metratec) {
            sim::AsciiSimOptions options;
            if (kind == Reader::Scemtec) {
                options.baud = sim::ScemtecSim::kLineBaud;
                ascii = std::make_unique<sim::ScemtecSim>(tag, options);
                reader.m_scanScemtec = true;
            } else {
                options.baud = sim::MetratecSim::kLineBaud;
                ascii = std::make_unique<sim::MetratecSim>(tag, options);
                reader.m_scanMetratec = true;
            }
            ASSERT_TRUE(ascii->Start());
            MapComPorts({ascii->DevicePath()});
        } else {
            sim::BusReaderOptions options;
            options.baud = sim::BusReaderOptions::kLineBaud;
            options.framing = kind == Reader::Tervik ? sim::BusFraming::Tarnet : sim::BusFraming::Harting;
            options.unstuffedReplies = kind == Reader::HartingUnstuffed;
            bus = std::make_unique<sim::BusReaderSim>(tag, options);
            ASSERT_TRUE(bus->Start());
            MapComPorts({bus->DevicePath()});
            (kind == Reader::Tervik ? reader.m_scanTervik : reader.m_scanHarting) = true;
        }
        reader.m_deviceAddress = 63;
        reader.m_pcAddress = 17;
        ASSERT_TRUE(reader.ScanCom(1));
        if (bus) {
            bus->SetLineFaults(GetParam().faults);
        } else {
            ascii->SetLineFaults(GetParam().faults);
        }
    }

    sim::SimTag tag{[] {
        sim::TagOptions options;
        options.specialBytes = true;
        return options;
    }()};
    std::unique_ptr<sim::BusReaderSim> bus;
    std::unique_ptr<sim::AsciiReaderSim> ascii;
    CollectingConsole console;
    CReader reader{&console};
};

// Three pieces: a reply that comes too late for its piece must not pass as the reply of the next one.
TEST_P(LineFaultsTest, ReadEqualsTheTag) {
    const int count = 3 * (GetParam().reader == Reader::Metratec ? 32 : 8);
    std::vector<int32_t> words(count + 1, -1);
    ASSERT_EQ(reader.ReadBank(words.data(), sim::BankUser, 0, count), 0) << console.All();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(words[i], tag.Word(sim::BankUser, i)) << "word " << i << "\n" << console.All();
    }
    EXPECT_EQ(words[count], -1);
}

// The reader takes 30 ms for each answer, and every second reply is hit, so that some piece's first attempt
// fails and its second one passes.
std::vector<FaultCase> Cases() {
    struct Named {
        const char* name;
        Reader reader;
    };
    const Named readers[] = {{"Tervik", Reader::Tervik},
                             {"HartingStuffed", Reader::HartingStuffed},
                             {"HartingUnstuffed", Reader::HartingUnstuffed},
                             {"Scemtec", Reader::Scemtec},
                             {"Metratec", Reader::Metratec}};
    struct Fault {
        const char* name;
        sim::LineFaults faults;
    };
    constexpr auto kWork = 30ms;
    const Fault faults[] = {{"Clean", {.answerTime = kWork}},
                            {"Late", {.answerTime = kWork, .lateEvery = 2}},
                            {"Junk", {.answerTime = kWork, .junkEvery = 2}},
                            {"Cut", {.answerTime = kWork, .cutEvery = 2}},
                            {"Garbled", {.answerTime = kWork, .garbleEvery = 2}}};
    static std::vector<std::string> names;
    std::vector<FaultCase> cases;
    for (const Named& r : readers) {
        for (const Fault& f : faults) {
            names.push_back(std::string(r.name) + f.name);
        }
    }
    size_t at = 0;
    for (const Named& r : readers) {
        for (const Fault& f : faults) {
            cases.push_back({names[at++].c_str(), r.reader, f.faults});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, LineFaultsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
