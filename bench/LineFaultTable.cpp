// Whole-bank reads on a misbehaving line, measured: every backend reads the USER bank (477 words, made of the
// bytes that frame formats reserve) from a simulated reader paced at its line rate that takes 30 ms for each
// answer, in every reply form its protocol leaves open, under each line fault once in nine replies and in
// every reply, under replies seconds late (in order, or overtaken by the replies to later requests) or sent
// twice, and after the link was closed and opened again while a reply was still on its way. Prints one
// Markdown table row per read: "equal" when the words equal the simulated tag, the code the read failed with,
// or WRONG WORDS when the read handed over a word that is not the tag's; and how long it took.
//
//   line_fault_table [READER...]    READER: tervik, harting, harting-unstuffed, scemtec, scemtec-other,
//   metratec, metratec-other (default all)
//
// Each reader is measured in a process of its own (the bus library keeps one link per process, and the COM
// port map is the process's environment), all at the same time: the paced lines mostly wait, so they hardly
// slow each other, and the whole table takes as long as its slowest reader (about four minutes).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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
    sim::ReplyForm replyForm;
    int backend;
};

using sim::ReplyForm;
constexpr Reader kReaders[] = {
    {"tervik", sim::ReaderKind::Tervik, false, ReplyForm::Usual, CReader::BackendTervik},
    {"harting", sim::ReaderKind::Harting, false, ReplyForm::Usual, CReader::BackendHarting},
    {"harting-unstuffed", sim::ReaderKind::Harting, true, ReplyForm::Usual, CReader::BackendHarting},
    {"scemtec", sim::ReaderKind::Scemtec, false, ReplyForm::Usual, CReader::BackendScemtec},
    {"scemtec-other", sim::ReaderKind::Scemtec, false, ReplyForm::Other, CReader::BackendScemtec},
    {"metratec", sim::ReaderKind::Metratec, false, ReplyForm::Usual, CReader::BackendMetratec},
    {"metratec-other", sim::ReaderKind::Metratec, false, ReplyForm::Other, CReader::BackendMetratec}};

struct Fault {
    std::string name;
    sim::LineFaults faults;
    // Before the read, one reply comes later than the reply time-out; the host gives up, disconnects and
    // connects again on the same port while that reply is still on its way.
    bool reopenAfterTimeout = false;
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
    // Beyond the reply time-out and the quiet wait after it: only a proof that the line is in step keeps
    // these replies apart from the answers to later requests.
    faults.push_back({"late 2.5 s 1/5", {.answerTime = kWork, .lateEvery = 5, .lateBy = 2500ms}});
    // A reader that answers later requests while it still works on an earlier one: markers and quiet prove
    // nothing here, only the content of the words does.
    faults.push_back({"late 1.3 s 1/9, overtaken",
                      {.answerTime = kWork, .lateEvery = 9, .lateBy = 1300ms, .lateOvertakes = true}});
    faults.push_back({"late 2.5 s 1/5, overtaken",
                      {.answerTime = kWork, .lateEvery = 5, .lateBy = 2500ms, .lateOvertakes = true}});
    faults.push_back({"late 2.5 s 1/5, overtaken, repeated after 300 ms 1/7",
                      {.answerTime = kWork,
                       .lateEvery = 5,
                       .lateBy = 2500ms,
                       .lateOvertakes = true,
                       .repeatEvery = 7,
                       .repeatAfter = 300ms}});
    faults.push_back(
        {"repeated after 300 ms 1/5", {.answerTime = kWork, .repeatEvery = 5, .repeatAfter = 300ms}});
    faults.push_back({"reopened after a time-out", {.answerTime = kWork}, true});
    return faults;
}

class NullConsole : public CConsoleSink {
public:
    void AddText(const std::string&) override {}
};

// The reader's reset request gets its reply 2.5 s late, past the reply time-out; then the host disconnects
// and scans the same port again, as a user does, a few times if need be. False when no scan found the reader.
bool ReopenAfterTimeout(CReader& reader, sim::SimulatedReader& simulated, const sim::LineFaults& clean) {
    const long before = simulated.FaultedReplies();
    simulated.SetLineFaults({.answerTime = clean.answerTime, .lateEvery = 1, .lateBy = 2500ms});
    // Only the first reply is late: the line is clean again as soon as the simulator has taken that fault.
    std::thread lateOnce([&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (simulated.FaultedReplies() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(2ms);
        }
        simulated.SetLineFaults(clean);
    });
    reader.ResetReader();
    lateOnce.join();
    reader.Disconnect();
    for (int scan = 0; scan < 3; ++scan) {
        if (reader.ScanCom(1)) {
            return true;
        }
    }
    return false;
}

void Measure(const Reader& kind, const Fault& fault) {
    sim::TagOptions tagOptions;
    tagOptions.specialBytes = true;
    sim::SimTag tag(tagOptions);
    sim::SimulatedReader simulated(tag, {.kind = kind.kind,
                                         .unstuffedReplies = kind.unstuffedReplies,
                                         .replyForm = kind.replyForm,
                                         .paced = true});
    NullConsole console;
    CReader reader(&console);
    if (!simulated.Start()) {
        std::printf("| %s | %s | no pseudo-terminal | |\n", kind.name, fault.name.c_str());
        return;
    }
    setenv("TAGMETER_COM_PORTS", simulated.DevicePath().c_str(), 1);
    reader.SelectScan(kind.backend);
    reader.SetBusAddresses({.device = 63, .pc = 17});
    if (!reader.ScanCom(1)) {
        std::printf("| %s | %s | no reader found | |\n", kind.name, fault.name.c_str());
        return;
    }
    simulated.SetLineFaults(fault.faults);

    const int count = sim::SimTag::kUserWords;
    std::vector<int32_t> words(count, -1);
    const auto start = std::chrono::steady_clock::now();
    if (fault.reopenAfterTimeout && !ReopenAfterTimeout(reader, simulated, fault.faults)) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %s | %s | failed: no reader found after reopening | %.1f s |\n", kind.name,
                    fault.name.c_str(), seconds);
        std::fflush(stdout);
        return;
    }
    const int32_t result = reader.ReadBank(words.data(), sim::BankUser, 0, count);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // A failed read may leave words unread (-1); every word it did hand over, and every word of a read that
    // passed, must be the tag's.
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        wrong += (result == 0 || words[i] != -1) && words[i] != tag.Word(sim::BankUser, i);
    }
    char outcome[160];
    if (wrong > 0) {
        std::snprintf(outcome, sizeof outcome, "WRONG WORDS: %d of %d differ (result %d)", wrong, count,
                      result);
    } else if (result == 0) {
        std::snprintf(outcome, sizeof outcome, "equal");
    } else {
        char text[64];
        reader::TextWriter out(text, sizeof text);
        reader::AppendResultText(out, result);
        std::snprintf(outcome, sizeof outcome, "failed %d (%s)", result, text);
    }
    std::printf("| %s | %s | %s | %.1f s |\n", kind.name, fault.name.c_str(), outcome, seconds);
    std::fflush(stdout);
}

constexpr const char* kRowsOnly = "--rows"; // a child's argument: measure the one reader named, no header

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> wanted(argv + 1, argv + argc);
    const bool rowsOnly = !wanted.empty() && wanted[0] == kRowsOnly;
    if (rowsOnly) {
        wanted.erase(wanted.begin());
    }
    std::vector<const Reader*> readers;
    for (const Reader& kind : kReaders) {
        bool run = wanted.empty();
        for (const std::string& name : wanted) {
            run = run || name == kind.name;
        }
        if (run) {
            readers.push_back(&kind);
        }
    }
    if (!rowsOnly) {
        std::printf("| Reader | Fault | Whole USER bank read | Time |\n|---|---|---|---|\n");
        std::fflush(stdout);
    }
    if (rowsOnly || readers.size() == 1) {
        for (const Reader* kind : readers) {
            for (const Fault& fault : Faults()) {
                Measure(*kind, fault);
            }
        }
        return 0;
    }
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "line_fault_table: cannot find its own program file\n");
        return 1;
    }
    std::vector<std::FILE*> children;
    for (const Reader* kind : readers) {
        const std::string command = std::string("'") + self + "' " + kRowsOnly + " " + kind->name;
        children.push_back(::popen(command.c_str(), "r"));
    }
    int status = 0;
    for (size_t i = 0; i < readers.size(); ++i) {
        if (children[i] == nullptr) {
            std::printf("| %s | | not measured: no process started | |\n", readers[i]->name);
            status = 1;
            continue;
        }
        char line[512];
        while (std::fgets(line, sizeof line, children[i]) != nullptr) {
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
        const int ended = ::pclose(children[i]);
        if (ended != 0) {
            std::printf("| %s | | the measuring process ended with status %d | |\n", readers[i]->name, ended);
            status = 1;
        }
    }
    return status;
}
