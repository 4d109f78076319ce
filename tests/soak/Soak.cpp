// Hours of use in minutes: one host thread runs the library's exports against a simulated bus reader, another
// polls the library's listener for the messages that reader sends, and a third reads whole USER banks through
// the reader layer from simulated SCEMTEC, HARTING and METRATEC readers, each in every reply form its
// protocol leaves open, while random line faults hit the readers' replies, some of them seconds late (in
// order, or overtaken by the replies to later requests) or sent twice, and links are closed and opened again
// after a time-out. Every value that is accepted must equal the simulated tag; memory and open descriptors
// must stay flat. Usage: tagmeter_soak [MINUTES] (default 1). Exit status 0 when all held, 1 otherwise.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BusReaderSim.h"
#include "CReader.h"
#include "SimTag.h"
#include "SimulatedReader.h"
#include "Tarnet.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_stop{false};
std::atomic<long> g_mismatches{0};
// The readers by the index the faults use (0 the bus reader, then COM 2 to 7), and the last fault each got
// and when, for the report of a mismatch: a stale reply may be taken long after its fault period.
constexpr const char* kTargets[] = {"bus reader",
                                    "SCEMTEC reader",
                                    "SCEMTEC reader (other form)",
                                    "HARTING reader",
                                    "HARTING reader (unstuffed)",
                                    "METRATEC reader",
                                    "METRATEC reader (other form)"};
constexpr size_t kTargetCount = std::size(kTargets);
std::atomic<const char*> g_lastFault[kTargetCount] = {"none", "none", "none", "none", "none", "none", "none"};
std::atomic<long long> g_lastFaultNs[kTargetCount] = {};

// A thread's count of finished exchanges and when it last finished one, for the hang watch.
struct Progress {
    const char* name;
    std::atomic<long> exchanges{0};
    std::atomic<long long> lastNs{0};
    void Tick() {
        ++exchanges;
        lastNs = Clock::now().time_since_epoch().count();
    }
    std::chrono::nanoseconds Idle() const {
        return Clock::now().time_since_epoch() - std::chrono::nanoseconds(lastNs.load());
    }
};

void Mismatch(size_t target, const char* what, long expected, long got) {
    ++g_mismatches;
    const double ago = std::chrono::duration<double>(Clock::now().time_since_epoch() -
                                                     std::chrono::nanoseconds(g_lastFaultNs[target].load()))
                           .count();
    std::fprintf(
        stderr,
        "soak: MISMATCH: %s: expected %lX, accepted %lX (last fault on the %s: %s, from %.1f s ago)\n", what,
        expected, got, kTargets[target], g_lastFault[target].load(), ago);
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKb() {
    long peak = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) {
                break;
            }
        }
        std::fclose(f);
    }
    return peak;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
        --count; // the directory's own descriptor
    }
    return count;
}

class NullConsole : public CConsoleSink {
public:
    void AddText(const std::string&) override {}
};

// COM 1 is the bus reader, COM 2 to 7 the serial readers; a reader that went away comes back on a new path.
std::mutex g_portsMutex;
std::vector<std::string> g_ports(kTargetCount);
void MapPorts() {
    std::string list;
    for (size_t i = 0; i < g_ports.size(); ++i) {
        list += (i == 0 ? "" : ":") + g_ports[i];
    }
    ::setenv("TAGMETER_COM_PORTS", list.c_str(), 1);
}

// Replies this late come after the host gave up on them (the library's wait here, the readers' 1 s read
// time-out) and after the quiet wait that follows; the reader answers in turn, so the requests it took
// meanwhile get their replies later still.
constexpr int kLongLateFromMs = 1500;
constexpr int kLongLateToMs = 3000;

// One of the faults a real reader and line bring, hitting every k-th reply, with waits around the reply
// time-out `timeoutMs` (the library's per-byte wait here, the reader's read time-out).
sim::LineFaults RandomFault(std::mt19937& random, int timeoutMs, bool mayVanish, const char*& name) {
    const int every = 2 + static_cast<int>(random() % 4);
    const auto ms = [&](int from, int to) {
        return std::chrono::milliseconds(from + random() % (to - from));
    };
    switch (random() % (mayVanish ? 16 : 15)) {
    case 0:
        name = "late";
        return {.lateEvery = every, .lateBy = ms(timeoutMs / 2, timeoutMs * 9 / 5)};
    case 1:
        name = "junk";
        return {.junkEvery = every};
    case 2:
        name = "cut";
        return {.cutEvery = every};
    case 3:
        name = "garble";
        return {.garbleEvery = every};
    case 4:
        name = "trickle";
        return {.trickleEvery = every, .trickleGap = ms(timeoutMs / 60, timeoutMs / 15)};
    case 5:
        name = "trail";
        return {.trailEvery = every};
    case 6:
        name = "twice";
        return {.repeatEvery = every};
    case 7:
        name = "chatter";
        return {.chatterEvery = every, .chatterFor = ms(100, 1500)};
    case 8:
        name = "reset";
        return {.resetEvery = every, .resetTime = ms(50, 500)};
    case 9:
        name = "late-and-junk";
        return {.lateEvery = every, .lateBy = ms(timeoutMs / 2, timeoutMs * 9 / 5), .junkEvery = every + 1};
    case 10:
        name = "seconds late";
        return {.lateEvery = every, .lateBy = ms(kLongLateFromMs, kLongLateToMs)};
    case 11:
        name = "twice, the copy later";
        return {.repeatEvery = every, .repeatAfter = ms(300, 600)};
    // A reader that answers later requests while it still works on an earlier one: the late reply comes
    // after the replies to the requests that followed it.
    case 12:
        name = "late, overtaken";
        return {.lateEvery = every, .lateBy = ms(timeoutMs / 2, timeoutMs * 9 / 5), .lateOvertakes = true};
    case 13:
        name = "seconds late, overtaken";
        return {.lateEvery = every, .lateBy = ms(kLongLateFromMs, kLongLateToMs), .lateOvertakes = true};
    case 14:
        name = "seconds late, overtaken, and twice";
        return {.lateEvery = every,
                .lateBy = ms(kLongLateFromMs, kLongLateToMs),
                .lateOvertakes = true,
                .repeatEvery = every + 1,
                .repeatAfter = ms(300, 600)};
    default:
        name = "vanish";
        return {.vanishEvery = every};
    }
}

constexpr int kBusReplyTimeoutMs = 300;
constexpr int kBusPort = 1;
constexpr int kBusBaud = 115200;

struct SerialReader {
    sim::ReaderKind kind;
    int backend;
    int port;
    sim::ReplyForm replyForm;
    bool unstuffedReplies;
    std::unique_ptr<sim::SimulatedReader> simulated;
    std::unique_ptr<CReader> reader;
    std::atomic<bool> comeBack{false}; // it may have gone away: start it again and reconnect
    std::atomic<bool> timesOut{false}; // the current fault on its line makes exchanges time out
    bool reconnect = false;            // disconnected after a time-out: connect again on the same port
};

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(minutes > 0)) {
        std::fprintf(stderr, "usage: tagmeter_soak [MINUTES]\n");
        return 2;
    }
    const auto duration = std::chrono::milliseconds(static_cast<long long>(minutes * 60000));

    sim::SimTag tag;
    sim::BusReaderOptions busOptions;
    busOptions.address = 0x01;
    busOptions.baud = sim::BusReaderOptions::kLineBaud;
    sim::BusReaderSim bus(tag, busOptions);
    if (!bus.Start()) {
        std::fprintf(stderr, "soak: FAILED: no pseudo-terminal for the bus reader\n");
        return 1;
    }
    g_ports[0] = bus.DevicePath();

    NullConsole console;
    using sim::ReplyForm;
    SerialReader readers[] = {
        {sim::ReaderKind::Scemtec, CReader::BackendScemtec, 2, ReplyForm::Usual, false, nullptr, nullptr, {}},
        {sim::ReaderKind::Scemtec, CReader::BackendScemtec, 3, ReplyForm::Other, false, nullptr, nullptr, {}},
        {sim::ReaderKind::Harting, CReader::BackendHarting, 4, ReplyForm::Usual, false, nullptr, nullptr, {}},
        {sim::ReaderKind::Harting, CReader::BackendHarting, 5, ReplyForm::Usual, true, nullptr, nullptr, {}},
        {sim::ReaderKind::Metratec,
         CReader::BackendMetratec,
         6,
         ReplyForm::Usual,
         false,
         nullptr,
         nullptr,
         {}},
        {sim::ReaderKind::Metratec,
         CReader::BackendMetratec,
         7,
         ReplyForm::Other,
         false,
         nullptr,
         nullptr,
         {}}};
    constexpr size_t kSerialReaders = std::size(readers);
    static_assert(kSerialReaders + 1 == kTargetCount);
    const auto connect = [&](SerialReader& r) {
        {
            std::lock_guard lock(g_portsMutex);
            g_ports[r.port - 1] = r.simulated->DevicePath();
            MapPorts();
        }
        r.reader->SelectScan(r.backend);
        r.reader->SetBusAddresses({.device = 63, .pc = 17});
        return r.reader->ScanCom(r.port);
    };
    for (SerialReader& r : readers) {
        r.simulated = std::make_unique<sim::SimulatedReader>(
            tag, sim::ReaderSetup{.kind = r.kind,
                                  .unstuffedReplies = r.unstuffedReplies,
                                  .replyForm = r.replyForm,
                                  .paced = true});
        r.reader = std::make_unique<CReader>(&console);
        if (!r.simulated->Start()) {
            std::fprintf(stderr, "soak: FAILED: no pseudo-terminal for a reader\n");
            return 1;
        }
    }
    {
        std::lock_guard lock(g_portsMutex);
        MapPorts();
    }
    if (QRD_Open(kBusPort, kBusBaud) != 1) {
        std::fprintf(stderr, "soak: FAILED: the library could not open the bus reader's line\n");
        return 1;
    }
    QRD_setTimeout(kBusReplyTimeoutMs);
    for (SerialReader& r : readers) {
        if (!connect(r)) {
            std::fprintf(stderr, "soak: FAILED: a reader did not connect\n");
            return 1;
        }
    }
    const int startFds = OpenDescriptors();

    Progress exports{"exports"}, listener{"listener"}, banks{"bank reads"};
    // Links closed and opened again after a time-out, by the library's host and by the reader layer.
    std::atomic<long> busReopens{0}, readerReopens{0};
    for (Progress* p : {&exports, &listener, &banks}) {
        p->Tick();
        p->exchanges = 0;
    }

    // Library exports: USER words through a tag function, compared with the tag. After every second time-out
    // the host closes the link and opens the same port again, as a program does that starts afresh; a late
    // reply may then still be on its way.
    std::thread exportThread([&] {
        long timeouts = 0;
        bool closed = false;
        for (int word = 0; !g_stop; word = (word + 7) % sim::SimTag::kUserWords) {
            if (closed) {
                {
                    std::lock_guard lock(g_portsMutex); // the bank thread may be mapping the ports
                    closed = QRD_Open(kBusPort, kBusBaud) != 1;
                }
                if (closed) {
                    std::this_thread::sleep_for(100ms);
                    continue;
                }
                QRD_setTimeout(kBusReplyTimeoutMs);
                ++busReopens;
            }
            const uint8_t function[5] = {0x10, static_cast<uint8_t>(2 * word),
                                         static_cast<uint8_t>(word >> 7), 0x03, 0x02};
            CountedBytes answer{};
            static const uint8_t kId[12] = {};
            const int32_t result = QRD_TagFunction(1, 5, 12, kId, 5, function, answer);
            if (result == 0) {
                const long got = answer[0] == 4 ? answer[3] << 8 | answer[4] : -1;
                if (got != tag.Word(sim::BankUser, word)) {
                    Mismatch(0, "library USER word", tag.Word(sim::BankUser, word), got);
                }
            } else if (result == QRD_E_NOREPLY && ++timeouts % 2 == 0) {
                QRD_Close();
                closed = true;
            }
            exports.Tick();
        }
        std::lock_guard lock(g_portsMutex);
        if (closed && QRD_Open(kBusPort, kBusBaud) == 1) {
            ++busReopens; // the descriptors at the end compare with an open link
        }
    });

    // Listener: the reader sends its transponder message; a message taken must carry the tag's ID.
    std::thread listenerThread([&] {
        std::vector<uint8_t> id;
        for (uint16_t w : tag.PcAndEpc()) {
            id.push_back(static_cast<uint8_t>(w >> 8));
            id.push_back(static_cast<uint8_t>(w));
        }
        while (!g_stop) {
            QRD_startListener();
            bus.SendUnsolicited(0x11, bus.TransponderMessage());
            MessageRecord record{};
            for (int poll = 0; poll < 30 && !g_stop; ++poll) {
                const int32_t result = QRD_Listener(&record);
                if (result == 0) {
                    if (record.idLength != id.size() || std::memcmp(record.id, id.data(), id.size()) != 0) {
                        Mismatch(0, "listener transponder ID length", static_cast<long>(id.size()),
                                 record.idLength);
                    }
                    break;
                }
                if (result != QRD_E_NOMESSAGE) {
                    break; // an exchange stopped the listener
                }
                std::this_thread::sleep_for(10ms);
            }
            listener.Tick();
        }
    });

    // Reader layer: whole USER banks, each reader in turn; a reader that went away is started again. After a
    // read during which a fault made an exchange time out (a reply late, cut off, drowned in chatter or lost
    // in a restart), the reader is disconnected and connected again on the same port while late replies may
    // still be on their way.
    std::thread bankThread([&] {
        std::vector<int32_t> words(sim::SimTag::kUserWords);
        for (size_t turn = 0; !g_stop; ++turn) {
            SerialReader& r = readers[turn % kSerialReaders];
            if (r.comeBack.exchange(false)) {
                r.reader->Disconnect();
                r.simulated->Stop();
                if (!r.simulated->Start() || !connect(r)) {
                    std::fprintf(stderr, "soak: a reader did not come back; trying again\n");
                    r.comeBack = true;
                    continue;
                }
                r.reconnect = false;
            }
            if (r.reconnect) {
                r.reconnect = !connect(r);
                if (r.reconnect) {
                    banks.Tick(); // a scan is an exchange too; it may fail while stale replies arrive
                    continue;
                }
                ++readerReopens;
            }
            std::fill(words.begin(), words.end(), -1);
            const long faultedBefore = r.simulated->FaultedReplies();
            const bool timesOutBefore = r.timesOut;
            const int32_t result =
                r.reader->ReadBank(words.data(), sim::BankUser, 0, sim::SimTag::kUserWords);
            if ((timesOutBefore || r.timesOut) && r.simulated->FaultedReplies() > faultedBefore) {
                r.reader->Disconnect();
                r.reconnect = true;
            }
            if (result == 0) {
                for (int i = 0; i < sim::SimTag::kUserWords; ++i) {
                    if (words[i] != tag.Word(sim::BankUser, i)) {
                        Mismatch(static_cast<size_t>(r.port - 1), "reader USER word",
                                 tag.Word(sim::BankUser, i), words[i]);
                        break;
                    }
                }
            }
            banks.Tick();
        }
    });

    // Faults: every 1 to 3 s one reader's line misbehaves for a while, then is clean again.
    std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    long faultPeriods = 0;
    const auto start = Clock::now();
    long startRssKb = 0;
    bool hung = false;
    while (Clock::now() - start < duration && !hung) {
        const size_t target = random() % kTargetCount; // 0: the bus reader
        const char* name = "";
        const sim::LineFaults faults = RandomFault(
            random, target == 0 ? kBusReplyTimeoutMs : CSerialLine::kReadTimeoutMs, target > 0, name);
        g_lastFault[target] = name;
        g_lastFaultNs[target] = Clock::now().time_since_epoch().count();
        if (target == 0) {
            bus.SetLineFaults(faults);
        } else {
            readers[target - 1].timesOut =
                (faults.lateEvery > 0 && faults.lateBy.count() > CSerialLine::kReadTimeoutMs) ||
                faults.cutEvery > 0 || faults.chatterEvery > 0 || faults.resetEvery > 0;
            readers[target - 1].simulated->SetLineFaults(faults);
        }
        ++faultPeriods;
        const auto until = Clock::now() + std::chrono::milliseconds(1000 + random() % 2000);
        while (Clock::now() < until && !hung) {
            std::this_thread::sleep_for(100ms);
            for (const Progress* p : {&exports, &listener, &banks}) {
                // No exchange of any kind may take this long, whatever the line does.
                if (p->Idle() > 60s) {
                    std::fprintf(stderr, "soak: FAILED: %s made no progress for 60 s\n", p->name);
                    hung = true;
                }
            }
        }
        if (target == 0) {
            bus.SetLineFaults({});
        } else {
            readers[target - 1].simulated->SetLineFaults({});
            readers[target - 1].timesOut = false;
            if (faults.vanishEvery > 0) {
                readers[target - 1].comeBack = true;
            }
        }
        // Memory is measured once everything has run a while.
        if (startRssKb == 0 &&
            Clock::now() - start > std::min<std::chrono::milliseconds>(duration / 4, 60s)) {
            startRssKb = ResidentKb();
        }
    }
    if (hung) {
        std::fflush(stderr);
        std::_Exit(1);
    }
    const long endRssKb = ResidentKb();
    g_stop = true;
    exportThread.join();
    listenerThread.join();
    bankThread.join();
    QRD_stopListener();
    // Readers that went away in the last fault period come back, and links closed after a time-out are opened
    // again, so that descriptors compare like with like.
    for (SerialReader& r : readers) {
        if (r.comeBack) {
            r.reader->Disconnect();
            r.simulated->Stop();
            r.simulated->Start();
            connect(r);
        }
        for (int tries = 0; r.reconnect && tries < 3; ++tries) {
            r.reconnect = !connect(r);
        }
    }
    const int endFds = OpenDescriptors();

    long faulted = bus.FaultedReplies();
    for (const SerialReader& r : readers) {
        faulted += r.simulated->FaultedReplies();
    }
    const long total = exports.exchanges + listener.exchanges + banks.exchanges;
    // Allocator arenas settle slowly; growth beyond this would be a leak per exchange.
    constexpr long kRssSlackKb = 8 * 1024;
    const bool rssFlat = endRssKb - startRssKb <= kRssSlackKb;
    const bool fdsFlat = endFds == startFds;
    std::printf(
        "soak: %.1f min: %ld exchanges (%ld exports, %ld listener polls, %ld whole-bank reads), "
        "%ld faulty replies in %ld fault periods, links reopened after a time-out %ld times (bus) and %ld "
        "times (readers), %ld mismatches; RSS %ld kB after warm-up, %ld kB at the end, peak %ld kB; open "
        "descriptors %d at the start, %d at the end\n",
        minutes, total, exports.exchanges.load(), listener.exchanges.load(), banks.exchanges.load(), faulted,
        faultPeriods, busReopens.load(), readerReopens.load(), g_mismatches.load(), startRssKb, endRssKb,
        PeakResidentKb(), startFds, endFds);
    QRD_Close();
    if (g_mismatches > 0 || !rssFlat || !fdsFlat || banks.exchanges == 0 || exports.exchanges == 0) {
        std::printf("soak: FAILED:%s%s%s%s\n",
                    g_mismatches > 0 ? " accepted values that are not the tag's" : "",
                    rssFlat ? "" : " memory grew", fdsFlat ? "" : " descriptors changed",
                    banks.exchanges == 0 || exports.exchanges == 0 ? " a host thread never finished" : "");
        return 1;
    }
    return 0;
}
