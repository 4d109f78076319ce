// Two figures of a reader object at rest:
//
//   silent_scan_idle scan tervik|harting|scemtec|metratec
//     COM scan of nine pseudo-terminals that never answer, against the reply time-out and request pause each
//     port costs on the wire's terms. Prints: reader, ports, seconds, nominal seconds, ratio.
//   silent_scan_idle idle SECONDS
//     A Tervik reader on COM1 (TAGMETER_COM_PORTS; a tagsim of its own process) connected through the bus
//     library, then left alone: the CPU time the reader object and the library use in SECONDS. Prints: cpu
//     seconds, share of a core.
//
// The bus library keeps one link per process: one figure per process.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CReader.h"
#include "ReaderConnection.h"

namespace {

class NullConsole : public CConsoleSink {
public:
    void AddText(const std::string&) override {}
};

// The wait each silent port costs by the readers' time-outs: the reply time-out of the exchange (1000 ms) and
// the pause the reader's row keeps between request and reply; the bus library drains its line for 20 ms
// before each request.
struct ScanKind {
    const char* name;
    int backend;
    double nominalSecondsPerPort;
};

constexpr ScanKind kScanKinds[] = {{"tervik", CReader::BackendTervik, 1.020},
                                   {"harting", CReader::BackendHarting, 1.000},
                                   {"scemtec", CReader::BackendScemtec, 1.005},
                                   {"metratec", CReader::BackendMetratec, 1.050}};

constexpr int kSilentPorts = 9;

// A pseudo-terminal whose device side is held open and never written: a port with nothing behind it.
class SilentPort {
public:
    SilentPort() : m_master(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            if (const char* name = ptsname(m_master)) {
                m_path = name;
            }
        }
    }
    ~SilentPort() {
        if (m_master >= 0) {
            close(m_master);
        }
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    const std::string& Path() const { return m_path; }

private:
    int m_master;
    std::string m_path;
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Scan(const ScanKind& kind) {
    std::vector<SilentPort> ports(kSilentPorts);
    std::string list;
    for (const SilentPort& port : ports) {
        if (port.Path().empty()) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
        list += (list.empty() ? "" : ":") + port.Path();
    }
    setenv("TAGMETER_COM_PORTS", list.c_str(), 1);
    NullConsole console;
    CReader reader(&console);
    reader.SetBusAddresses({.device = workflows::kDefaultDeviceAddress, .pc = workflows::kDefaultPcAddress});
    reader.SelectScan(kind.backend);
    const auto start = std::chrono::steady_clock::now();
    for (int port = 1; port <= kSilentPorts; ++port) {
        if (reader.ScanCom(port)) {
            std::fprintf(stderr, "%s: a silent port answered\n", kind.name);
            return 1;
        }
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    const double nominal = kSilentPorts * kind.nominalSecondsPerPort;
    std::printf("%s ports=%d seconds=%.3f nominal=%.3f ratio=%.3f\n", kind.name, kSilentPorts, seconds,
                nominal, seconds / nominal);
    return 0;
}

int Idle(int seconds) {
    NullConsole console;
    CReader reader(&console);
    reader.SetBusAddresses({.device = workflows::kDefaultDeviceAddress, .pc = workflows::kDefaultPcAddress});
    reader.SelectScan(CReader::BackendTervik);
    if (!workflows::ScanAllPorts(reader, [] { return true; })) {
        std::fprintf(stderr, "tervik: no reader found\n");
        return 1;
    }
    workflows::FinishConnection(reader);
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = Seconds(std::chrono::steady_clock::now() - start);
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("idle seconds=%.3f cpu=%.4f share=%.5f\n", wall, cpu, cpu / wall);
    reader.Disconnect();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view figure = argc > 1 ? argv[1] : "";
    const std::string_view what = argc > 2 ? argv[2] : "";
    if (figure == "scan") {
        for (const ScanKind& kind : kScanKinds) {
            if (what == kind.name) {
                return Scan(kind);
            }
        }
    } else if (figure == "idle" && !what.empty()) {
        const int seconds = std::atoi(std::string(what).c_str());
        if (seconds > 0) {
            return Idle(seconds);
        }
    }
    std::fprintf(stderr, "usage: silent_scan_idle scan tervik|harting|scemtec|metratec\n"
                         "       silent_scan_idle idle SECONDS\n");
    return 2;
}
