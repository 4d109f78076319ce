// The device that tagsim offers: its own pseudo-terminal or TCP endpoint whose bytes are passed to and from
// the simulated reader's pseudo-terminal. Standing between the two lets tagsim log both directions and serve
// any of the simulated readers on either kind of endpoint, paced or not.
#pragma once

#include "DeviceEndpoint.h"
#include "TrafficLog.h"

#include <memory>
#include <string>

namespace tagsim {

class ReaderRelay : public sim::DeviceHandler {
public:
    // Opens the simulated reader's device path. Null, with the reason in `error`, when it cannot be opened.
    static std::unique_ptr<ReaderRelay> Connect(const std::string& readerDevice, TrafficLog* log,
                                                std::string& error);
    ~ReaderRelay() override;
    ReaderRelay(const ReaderRelay&) = delete;
    ReaderRelay& operator=(const ReaderRelay&) = delete;

    void OnBytes(std::span<const uint8_t> bytes, sim::DeviceOutput& out) override;
    // Passes on what the reader has answered since the last call.
    void OnTick(sim::DeviceOutput& out) override;
    // A new TCP client: answers still on their way belong to the old one.
    void OnPeerChanged() override;

private:
    ReaderRelay(int readerFd, TrafficLog* log) : m_readerFd(readerFd), m_log(log) {}

    int m_readerFd;
    TrafficLog* m_log;
};

} // namespace tagsim
