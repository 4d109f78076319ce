// The whole-tag read of "Get Monitor Results" on a simulated reader paced at its line rate (the bus readers
// 115200 baud, SCEMTEC 230400, METRATEC 460800), against the time its bytes need on the wire (10 bits per
// byte, both ways). The tag is configured first (log size 10). Prints one line per run: reader, exchanges,
// line bytes, seconds, floor seconds and their ratio.
//
//   whole_tag_read tervik|harting|scemtec|metratec [RUNS]
//
// The bus library keeps one link per process: run one reader per process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "AsciiReaderSim.h"
#include "BusReaderSim.h"
#include "CReader.h"
#include "DeviceEndpoint.h"
#include "ReaderConnection.h"
#include "SimTag.h"
#include "Workflows.h"

namespace {

using namespace workflows;

class NullConsole : public CConsoleSink {
public:
    void AddText(const std::string&) override {}
};

class NullView : public CWorkflowView {
public:
    void ShowText(ViewField, std::string_view) override {}
    void ShowIcon(ViewField, TagIcon) override {}
    void ShowProgress(int, int) override {}
    void Repaint() override {}
    bool Wait(int) override { return true; } // no settling: only the reads are timed
    void ShowRfState(bool) override {}
    void KeepMeasurement(const MeasurementRecord&) override {}
    void ShowMeasurement(const MeasurementRecord&) override {}
};

// A simulated reader on a paced pseudo-terminal, whatever its protocol.
class Simulator {
public:
    virtual ~Simulator() = default;
    virtual bool Start() = 0;
    virtual std::string DevicePath() const = 0;
    virtual uint64_t LineBytes() const = 0;
    virtual size_t Requests() const = 0;
    virtual void ClearRequests() = 0;
};

class BusSimulator : public Simulator {
public:
    BusSimulator(sim::SimTag& tag, sim::BusFraming framing) : m_sim(tag, Options(framing)) {}
    bool Start() override { return m_sim.Start(); }
    std::string DevicePath() const override { return m_sim.DevicePath(); }
    uint64_t LineBytes() const override { return m_sim.LineBytes(); }
    size_t Requests() const override { return m_sim.Requests().size(); }
    void ClearRequests() override { m_sim.ClearRequests(); }

private:
    static sim::BusReaderOptions Options(sim::BusFraming framing) {
        sim::BusReaderOptions options;
        options.framing = framing;
        options.baud = sim::BusReaderOptions::kLineBaud;
        return options;
    }
    sim::BusReaderSim m_sim;
};

// The ASCII readers count no line bytes of their own: they answer through an endpoint of ours, paced as
// their own would be, which counts them.
template <typename AsciiSim> class AsciiSimulator : public Simulator {
public:
    explicit AsciiSimulator(sim::SimTag& tag) : m_sim(tag) {}
    ~AsciiSimulator() override {
        if (m_endpoint) {
            m_endpoint->Stop();
        }
    }
    bool Start() override {
        m_endpoint = sim::DeviceEndpoint::OpenPty(m_sim, {.baud = AsciiSim::kLineBaud});
        return m_endpoint != nullptr;
    }
    std::string DevicePath() const override { return m_endpoint->DevicePath(); }
    uint64_t LineBytes() const override { return m_endpoint->LineBytes(); }
    size_t Requests() const override { return m_sim.Commands().size(); }
    void ClearRequests() override { m_sim.ClearRecord(); }

private:
    AsciiSim m_sim;
    std::unique_ptr<sim::DeviceEndpoint> m_endpoint;
};

struct Kind {
    const char* name;
    int backend;
    int baud;
    std::unique_ptr<Simulator> (*make)(sim::SimTag& tag);
};

const Kind kKinds[] = {
    {"tervik", CReader::BackendTervik, sim::BusReaderOptions::kLineBaud,
     [](sim::SimTag& tag) -> std::unique_ptr<Simulator> {
         return std::make_unique<BusSimulator>(tag, sim::BusFraming::Tarnet);
     }},
    {"harting", CReader::BackendHarting, sim::BusReaderOptions::kLineBaud,
     [](sim::SimTag& tag) -> std::unique_ptr<Simulator> {
         return std::make_unique<BusSimulator>(tag, sim::BusFraming::Harting);
     }},
    {"scemtec", CReader::BackendScemtec, sim::ScemtecSim::kLineBaud,
     [](sim::SimTag& tag) -> std::unique_ptr<Simulator> {
         return std::make_unique<AsciiSimulator<sim::ScemtecSim>>(tag);
     }},
    {"metratec", CReader::BackendMetratec, sim::MetratecSim::kLineBaud,
     [](sim::SimTag& tag) -> std::unique_ptr<Simulator> {
         return std::make_unique<AsciiSimulator<sim::MetratecSim>>(tag);
     }},
};

int Run(const Kind& kind, int runs) {
    sim::SimTag tag;
    const std::unique_ptr<Simulator> made = kind.make(tag);
    Simulator& simulator = *made;
    if (!simulator.Start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    setenv("TAGMETER_COM_PORTS", simulator.DevicePath().c_str(), 1);
    NullConsole console;
    CReader reader(&console);
    reader.SetBusAddresses({.device = 63, .pc = 17});
    reader.SelectScan(kind.backend);
    if (!ScanAllPorts(reader, [] { return true; })) {
        std::fprintf(stderr, "%s: no reader found\n", kind.name);
        return 1;
    }
    FinishConnection(reader);
    CWorkflowState state;
    state.m_connected = true;
    NullView view;
    CTagWorkflows workflows(reader, state, view);
    workflows.inventory.Start();
    workflows.inventory.Step(false);
    if (!workflows.configuration.Run().configured) {
        std::fprintf(stderr, "%s: the tag could not be configured\n", kind.name);
        return 1;
    }
    const std::filesystem::path dump = std::filesystem::temp_directory_path() / "whole_tag_read_dump.txt";
    for (int run = 0; run < runs; ++run) {
        simulator.ClearRequests();
        const uint64_t bytesBefore = simulator.LineBytes();
        const auto start = std::chrono::steady_clock::now();
        const CMonitorResults::Outcome outcome = workflows.results.Run(dump.string());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome.read) {
            std::fprintf(stderr, "%s: the read failed: %s\n", kind.name, outcome.failure.c_str());
            return 1;
        }
        const uint64_t bytes = simulator.LineBytes() - bytesBefore;
        const double floor = static_cast<double>(bytes) * 10.0 / kind.baud;
        std::printf("%s exchanges=%zu bytes=%llu seconds=%.3f floor=%.3f ratio=%.2f\n", kind.name,
                    simulator.Requests(), static_cast<unsigned long long>(bytes), seconds, floor,
                    seconds / floor);
        std::fflush(stdout);
    }
    std::filesystem::remove(dump);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view wanted = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    for (const Kind& kind : kKinds) {
        if (wanted == kind.name) {
            return Run(kind, runs);
        }
    }
    std::fprintf(stderr, "usage: whole_tag_read tervik|harting|scemtec|metratec [RUNS]\n");
    return 2;
}
