// tagsim: a simulated RFID reader with a simulated temperature-sensor tag, on a pseudo-terminal or a
// loopback TCP port, for trying tagmeter and libTarnet without hardware.
#include "DeviceEndpoint.h"
#include "ProductVersion.h"
#include "ReaderRelay.h"
#include "SimTag.h"
#include "SimulatedReader.h"
#include "TagsimOptions.h"
#include "TrafficLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tagsim::TagsimOptions;

constexpr int kExitSetupFailed = 1;
constexpr int kExitUsage = 2;

int Fail(const std::string& message) {
    std::fprintf(stderr, "tagsim: %s\n", message.c_str());
    return kExitSetupFailed;
}

// Keeps a drifting temperature within the span around its start value by turning the drift round.
void SteerDrift(sim::SimTag& tag, double startC, double& driftPerMinute) {
    if (driftPerMinute == 0.0) {
        return;
    }
    const double low = startC - tagsim::kDriftSpanC;
    const double high = startC + tagsim::kDriftSpanC;
    const double now = tag.TemperatureNow();
    if ((driftPerMinute > 0 && now >= high) || (driftPerMinute < 0 && now <= low)) {
        driftPerMinute = -driftPerMinute;
        tag.SetTemperature(std::clamp(now, low, high), driftPerMinute);
    }
}

} // namespace

int main(int argc, char** argv) {
    const tagsim::ParsedCommandLine parsed =
        tagsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "tagsim: %s\nTry 'tagsim --help' for more information.\n", parsed.error.c_str());
        return kExitUsage;
    }
    const TagsimOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(tagsim::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tagsim %s\n", kProductVersion);
        return 0;
    }

    // The stop signals are taken by sigtimedwait below; block them before any thread starts so that every
    // thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<tagsim::TrafficLog> log;
    if (options.logPath == "-") {
        log = std::make_unique<tagsim::TrafficLog>(stderr, false);
    } else if (!options.logPath.empty()) {
        std::FILE* file = std::fopen(options.logPath.c_str(), "w");
        if (file == nullptr) {
            return Fail("cannot write the log file " + options.logPath + ": " + std::strerror(errno));
        }
        log = std::make_unique<tagsim::TrafficLog>(file, true);
    }

    sim::TagOptions tagOptions;
    tagOptions.temperatureC = options.temperatureC;
    tagOptions.driftPerMinute = options.driftPerMinute;
    tagOptions.calibration = options.calibration;
    tagOptions.epc = options.epc;
    tagOptions.specialBytes = options.specialBytes;
    sim::SimTag tag(tagOptions);
    for (const auto& [bank, word] : options.lockedWords) {
        tag.SetWriteFault(bank, word,
                          options.acknowledgeLocked ? sim::WriteFault::Unkept : sim::WriteFault::Refused);
    }

    // The simulated reader itself, on a pseudo-terminal of its own that only the relay opens; the relay
    // paces.
    sim::ReaderSetup setup;
    setup.kind = options.reader;
    setup.busAddress = static_cast<uint8_t>(options.busAddress);
    setup.unstuffedReplies = options.unstuffedReplies;
    setup.replyForm = options.replyForm;
    setup.lineFaults = options.lineFaults;
    setup.messageEvery = options.messageEvery;
    sim::SimulatedReader reader(tag, setup);
    if (!reader.Start()) {
        return Fail("cannot get a pseudo-terminal for the simulated reader: " +
                    std::string(std::strerror(errno)));
    }
    std::string error;
    std::unique_ptr<tagsim::ReaderRelay> relay =
        tagsim::ReaderRelay::Connect(reader.DevicePath(), log.get(), error);
    if (!relay) {
        return Fail(error);
    }

    const tagsim::ReaderModel& model = tagsim::ModelOf(options.reader);
    sim::EndpointOptions endpointOptions;
    endpointOptions.baud = options.pace ? model.lineBaud : 0;
    endpointOptions.tick = std::chrono::milliseconds(2); // how soon an answer is passed on
    std::unique_ptr<sim::DeviceEndpoint> endpoint;
    std::string device;
    if (options.tcpPort) {
        endpoint = sim::DeviceEndpoint::ListenTcp(*relay, *options.tcpPort, endpointOptions);
        if (!endpoint) {
            return Fail("cannot listen on 127.0.0.1:" + std::to_string(*options.tcpPort) +
                        " (is the port in use?): " + std::strerror(errno));
        }
        device = "127.0.0.1:" + std::to_string(endpoint->Port());
    } else {
        endpoint = sim::DeviceEndpoint::OpenPty(*relay, endpointOptions);
        if (!endpoint) {
            return Fail("cannot get a pseudo-terminal: " + std::string(std::strerror(errno)));
        }
        device = endpoint->DevicePath();
    }

    // Whoever started tagsim learns the device from this line; without it nobody can use the reader.
    if (std::printf("%s\n", device.c_str()) < 0 || std::fflush(stdout) != 0) {
        endpoint->Stop();
        reader.Stop();
        return Fail("cannot write the device path to standard output: " + std::string(std::strerror(errno)));
    }
    std::string where = model.busProtocol ? ", bus address " + std::to_string(options.busAddress) : "";
    const bool lineFaults = options.lineFaults != sim::LineFaults{};
    const std::string messages =
        options.messageEvery.count() > 0
            ? ", a transponder message every " + std::to_string(options.messageEvery.count()) + " ms"
            : "";
    const char* locked = options.lockedWords.empty() ? ""
                         : options.acknowledgeLocked ? ", locked words (writes acknowledged)"
                                                     : ", locked words";
    std::fprintf(stderr, "tagsim: %s%s, tag at %.1f \u00B0C%s%s%s%s%s%s%s, on %s\n", model.description,
                 where.c_str(), options.temperatureC, options.driftPerMinute != 0.0 ? " drifting" : "",
                 locked, options.pace ? ", paced" : "", options.unstuffedReplies ? ", unstuffed replies" : "",
                 options.replyForm == sim::ReplyForm::Other ? ", replies of the other form" : "",
                 lineFaults ? ", line faults" : "", messages.c_str(), device.c_str());
    std::fprintf(stderr, "tagsim: stop with Ctrl-C\n");

    double driftPerMinute = options.driftPerMinute;
    for (;;) {
        const timespec wait{0, 200'000'000};
        const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal > 0 || (signal < 0 && errno != EAGAIN && errno != EINTR)) {
            break;
        }
        SteerDrift(tag, options.temperatureC, driftPerMinute);
    }

    endpoint->Stop();
    reader.Stop();
    std::fprintf(stderr, "tagsim: stopped\n");
    return 0;
}
