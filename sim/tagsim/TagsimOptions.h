// Command line of tagsim: which simulated reader to serve, where, and what the simulated tag reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LineFaults.h"
#include "SimulatedReader.h"

namespace tagsim {

using sim::ReaderKind;

// What tagsim knows about each simulated reader.
struct ReaderModel {
    ReaderKind kind;
    const char* name;        // as given to --reader
    const char* description; // for the start-up line
    int lineBaud;            // the reader's serial line rate, used by --pace
    bool busProtocol;        // speaks the bus protocol (bus address, TCP)
    bool sendsMessages;      // has a message mode: reports tags on its own through the library's listener
    // The tag's EPC without --epc: one the reader's host program finds (METRATEC finds EPCs beginning with E2
    // only).
    std::vector<uint16_t> (*defaultEpc)();
};

const ReaderModel& ModelOf(ReaderKind kind);

// The temperature wanders back and forth by at most this much around the start value when a drift is set.
constexpr double kDriftSpanC = 5.0;

struct TagsimOptions {
    ReaderKind reader = ReaderKind::Tervik;
    std::optional<uint16_t> tcpPort; // serve 127.0.0.1:port instead of a pseudo-terminal; 0 picks a free port
    double temperatureC = 23.5;
    double driftPerMinute = 0.0;
    uint16_t calibration = 0x2D32;
    std::vector<uint16_t> epc; // the reader's default EPC unless --epc gives one
    int busAddress = 63;
    bool pace = false;   // send bytes no faster than the reader's line rate
    std::string logPath; // empty: no traffic log; "-": standard error
    sim::LineFaults lineFaults{};
    bool unstuffedReplies = false; // HARTING replies without byte stuffing
    sim::ReplyForm replyForm =
        sim::ReplyForm::Usual;                 // SCEMTEC and METRATEC: where the protocol leaves it open
    bool specialBytes = false;                 // USER words made of the bytes that frame formats reserve
    std::chrono::milliseconds messageEvery{0}; // message mode: the tag as a transponder message this often
    // Locked words (bank, word address): the tag refuses writes to them, or with `acknowledgeLocked` the
    // write is acknowledged and the word keeps its value.
    std::vector<std::pair<int, int>> lockedWords;
    bool acknowledgeLocked = false;
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    std::optional<TagsimOptions> options; // empty when the command line is wrong
    std::string error;                    // why, when it is
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

// The temperatures the tag's 8-bit samples can express under a calibration word.
double LowestTemperature(uint16_t calibration);
double HighestTemperature(uint16_t calibration);

} // namespace tagsim
