// Any one of the simulated readers, as the programs that start one see it: which reader, its bus address and
// reply form, whether it keeps to its line rate, and what its line does to the replies.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "AsciiReaderSim.h"
#include "BusReaderSim.h"
#include "LineFaults.h"
#include "SimTag.h"

namespace sim {

enum class ReaderKind { Tervik, Harting, Scemtec, Metratec };

// The serial line rate of each reader.
constexpr int LineBaud(ReaderKind kind) {
    switch (kind) {
    case ReaderKind::Scemtec:
        return ScemtecSim::kLineBaud;
    case ReaderKind::Metratec:
        return MetratecSim::kLineBaud;
    default:
        return BusReaderOptions::kLineBaud;
    }
}

struct ReaderSetup {
    ReaderKind kind = ReaderKind::Tervik;
    uint8_t busAddress = 0x3F;              // the bus readers' address
    bool unstuffedReplies = false;          // HARTING replies without byte stuffing
    ReplyForm replyForm = ReplyForm::Usual; // the SCEMTEC and METRATEC readers' replies (AsciiReaderSim.h)
    bool paced = false;                     // replies no faster than the reader's line rate
    LineFaults lineFaults{};
    std::chrono::milliseconds messageEvery{0}; // the Tervik reader's message mode (BusReaderOptions)
};

class SimulatedReader {
public:
    SimulatedReader(SimTag& tag, const ReaderSetup& setup);
    // Opens its pseudo-terminal; false when none could be had.
    bool Start();
    void Stop();
    std::string DevicePath() const;
    // Replaces the line faults and counts replies afresh.
    void SetLineFaults(const LineFaults& faults);
    // Replies that a line fault hit.
    long FaultedReplies() const;

private:
    std::unique_ptr<BusReaderSim> m_bus;
    std::unique_ptr<AsciiReaderSim> m_ascii;
};

} // namespace sim
