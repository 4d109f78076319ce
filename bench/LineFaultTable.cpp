// Whole-bank reads on a misbehaving line, measured: every backend reads the USER bank (477 words, made of the
// bytes that frame formats reserve) from a simulated reader paced at its line rate that takes 30 ms for each
// answer, under each line fault once in nine replies and in every reply. Prints one Markdown table row per
// read: whether the words equal the simulated tag, or the code the read failed with, and how long it took.
//
//   line_fault_table [READER...]    READER: tervik, harting, harting-unstuffed, scemtec, metratec (default
//   all)
//
// The bus library keeps one link per process: run one reader per process to measure readers side by side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CReader.h"
#include "ReaderText.h"
#include "SimulatedReader.h"

namespace {

using namespace std::chrono_literals;

struct Reader {
    const char* name;
    sim::ReaderKind kind;
    bool unstuffedReplies;
    bool CReader::*scan;
};

constexpr Reader kReaders[] = {{"tervik", sim::ReaderKind::Tervik, false, &CReader::m_scanTervik},
                               {"harting", sim::ReaderKind::Harting, false, &CReader::m_scanHarting},
                               {"harting-unstuffed", sim::ReaderKind::Harting, true, &CReader::m_scanHarting},
                               {"scemtec", sim::ReaderKind::Scemtec, false, &CReader::m_scanScemtec},
                               {"metratec", sim::ReaderKind::Metratec, false, &CReader::m_scanMetratec}};

struct Fault {
    std::string name;
    sim::LineFaults faults;
};

std::vector<Fault> Faults() {
    constexpr auto kWork = 30ms;
    std::vector<Fault> faults = {{"none", {.answerTime = kWork}}};
    for (int every : {9, 1}) {
        const std::string tail = every == 1 ? " every reply" : " 1 in 9";
        faults.push_back({"late 1.3 s" + tail, {.answerTime = kWork, .lateEvery = every, .lateBy = 1300ms}});
        faults.push_back({"junk" + tail, {.answerTime = kWork, .junkEvery = every}});
        faults.push_back({"cut" + tail, {.answerTime = kWork, .cutEvery = every}});
        faults.push_back({"garbled" + tail, {.answerTime = kWork, .garbleEvery = every}});
    }
    return faults;
}

class NullConsole : public CConsoleSink {
public:
    void AddText(const std::string&) override {}
};

void Measure(const Reader& kind, const Fault& fault) {
    sim::TagOptions tagOptions;
    tagOptions.specialBytes = true;
    sim::SimTag tag(tagOptions);
    sim::SimulatedReader simulated(
        tag, {.kind = kind.kind, .unstuffedReplies = kind.unstuffedReplies, .paced = true});
    NullConsole console;
    CReader reader(&console);
    if (!simulated.Start()) {
        std::printf("| %s | %s | no pseudo-terminal | |\n", kind.name, fault.name.c_str());
        return;
    }
    setenv("TAGMETER_COM_PORTS", simulated.DevicePath().c_str(), 1);
    reader.*kind.scan = true;
    reader.m_deviceAddress = 63;
    reader.m_pcAddress = 17;
    if (!reader.ScanCom(1)) {
        std::printf("| %s | %s | no reader found | |\n", kind.name, fault.name.c_str());
        return;
    }
    simulated.SetLineFaults(fault.faults);

    const int count = sim::SimTag::kUserWords;
    std::vector<int32_t> words(count, -1);
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = reader.ReadBank(words.data(), sim::BankUser, 0, count);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        wrong += words[i] != -1 && words[i] != tag.Word(sim::BankUser, i);
    }
    char outcome[160];
    if (result == 0 && wrong == 0) {
        std::snprintf(outcome, sizeof outcome, "equal");
    } else if (wrong > 0) {
        std::snprintf(outcome, sizeof outcome, "WRONG: %d words differ (result %d)", wrong, result);
    } else {
        char text[64];
        reader::TextWriter out(text, sizeof text);
        reader::AppendResultText(out, result);
        std::snprintf(outcome, sizeof outcome, "failed %d (%s)", result, text);
    }
    std::printf("| %s | %s | %s | %.1f s |\n", kind.name, fault.name.c_str(), outcome, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> wanted(argv + 1, argv + argc);
    std::printf("| Reader | Fault | Whole USER bank read | Time |\n|---|---|---|---|\n");
    for (const Reader& kind : kReaders) {
        bool run = wanted.empty();
        for (const std::string& name : wanted) {
            run = run || name == kind.name;
        }
        if (!run) {
            continue;
        }
        for (const Fault& fault : Faults()) {
            Measure(kind, fault);
        }
    }
    return 0;
}
