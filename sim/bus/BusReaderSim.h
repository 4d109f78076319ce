// A simulated reader of the QRD500 family on the bus protocol, answering from a simulated sensor tag. It
// serves the master side of a pseudo-terminal and, optionally, a loopback TCP port.
//
// Two framings of requests: Tarnet (byte stuffing on, as the Tarnet library sends) and Harting (the same
// frames without stuffing, as the application's HARTING backend sends them; a frame is where its checksum
// holds). Replies are stuffed, as the bus frame format prescribes, or on request unstuffed, as some HARTING
// readers send them. Block addresses are bank * 64 + word, one 16-bit word per block; tag functions address
// bytes. Transponder replies carry the tag's PC word and EPC
// as the transponder ID.
//
// Besides the tag commands it answers the reader management, security, AFI and file commands and keeps their
// state. It sends transponder messages (in the form chosen by the message switch) and status messages on
// demand, on its own or as the answer to a poll; in message mode it reports the tag in its field every so
// often.
//
// For fault tests the next replies can be silent, late, in pieces, from another address, with a wrong
// checksum or behind junk bytes, a script can answer any request with bytes of its choice, and the reader can
// chatter on the line on its own. Line faults (LineFaults.h) hit every k-th reply as a real line does.
#pragma once

#include "DeviceEndpoint.h"
#include "FrameCodec.h"
#include "LineFaults.h"
#include "SimTag.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using BusBytes = std::vector<uint8_t>;

enum class BusFraming { Tarnet, Harting };

struct BusReaderOptions {
    static constexpr int kLineBaud = 115200; // the serial line rate of the QRD500 readers

    uint8_t address = 0x3F; // the reader's bus address; it also answers requests to 0x00
    BusFraming framing = BusFraming::Tarnet;
    bool unstuffedReplies = false; // send replies without byte stuffing
    int baud = 0;                  // pace answers at this rate (0: at once)
    bool serveTcp = false;         // also listen on a loopback TCP port
    uint16_t tcpPort = 0;          // 0: any free port
    uint8_t deviceTypeCode = 'r';  // reported in the version reply ('r' is the QRD500)
    uint32_t deviceNumber = 1000;  // serial number that an address assignment must name
    LineFaults lineFaults{};
    // Message mode: the tag in the field as a transponder message this often, between frames (0: never).
    std::chrono::milliseconds messageEvery{0};
};

// The host's bus address until a request names another.
constexpr uint8_t kDefaultHostAddress = 0x11;

// Reader state that the management and file commands change.
struct BusReaderState {
    uint8_t address = 0;
    uint8_t mode = 0x01;
    uint8_t baudCode = 0x0C;       // the rate divided by 9600
    uint8_t messageCommand = 0x41; // 0x41 long transponder messages, 0x40 short ones
    uint8_t outputs = 0x00;
    uint8_t afi = 0x00;
    bool fileOpen = false;
};

// Status bytes the simulated reader reports.
constexpr uint8_t kBusStatusOk = 0x00;
constexpr uint8_t kBusStatusNoTransponder = 0x80;
constexpr uint8_t kBusStatusMemoryError = 0x81;
constexpr uint8_t kBusStatusBadRequest = 0x82;
constexpr uint8_t kBusStatusUnknownCommand = 0x83;

// A request as the reader took it.
struct BusRequest {
    BusBytes wire;    // the bytes received for it, from the end of the previous frame to its end byte
    BusBytes body;    // [destination, source, command, data...], unstuffed, without checksum
    int lineBaud = 0; // the pseudo-terminal's line speed when the request arrived (0 over TCP)
    uint8_t Destination() const { return body[0]; }
    uint8_t Source() const { return body[1]; }
    uint8_t Command() const { return body[2]; }
    std::span<const uint8_t> Data() const { return std::span(body).subspan(3); }
};

enum class BusFaultKind {
    Silent,        // no answer
    Late,          // answer after `delay`
    InPieces,      // answer in three pieces with `delay` between them
    OtherSource,   // answer with `source` as the reader's address
    WrongChecksum, // answer with the checksum's low byte changed
    LeadingJunk,   // `junk` bytes on the line before the answer
    ReplaceWith,   // `junk` bytes on the line instead of the answer
};

struct BusFault {
    BusFaultKind kind = BusFaultKind::Silent;
    int replies = 1; // how many of the next answers it affects; 0 or less: all from now on
    std::chrono::milliseconds delay{0};
    uint8_t source = 0x00;
    BusBytes junk;

    static BusFault Silent(int replies = 1) { return {BusFaultKind::Silent, replies, {}, 0, {}}; }
    static BusFault Late(std::chrono::milliseconds delay, int replies = 1) {
        return {BusFaultKind::Late, replies, delay, 0, {}};
    }
    static BusFault InPieces(std::chrono::milliseconds gap, int replies = 1) {
        return {BusFaultKind::InPieces, replies, gap, 0, {}};
    }
    static BusFault OtherSource(uint8_t source, int replies = 1) {
        return {BusFaultKind::OtherSource, replies, {}, source, {}};
    }
    static BusFault WrongChecksum(int replies = 1) {
        return {BusFaultKind::WrongChecksum, replies, {}, 0, {}};
    }
    static BusFault LeadingJunk(BusBytes junk, int replies = 1) {
        return {BusFaultKind::LeadingJunk, replies, {}, 0, std::move(junk)};
    }
    static BusFault ReplaceWith(BusBytes bytes, int replies = 1) {
        return {BusFaultKind::ReplaceWith, replies, {}, 0, std::move(bytes)};
    }
};

class BusReaderSim {
public:
    // The body of an answer: [command, status, data...]; the reader adds the addresses. An empty body sends
    // nothing. std::nullopt leaves the request to the simulated reader.
    using Script = std::function<std::optional<BusBytes>(const BusRequest&)>;

    BusReaderSim(SimTag& tag, BusReaderOptions options = {});
    ~BusReaderSim();
    BusReaderSim(const BusReaderSim&) = delete;
    BusReaderSim& operator=(const BusReaderSim&) = delete;

    // Opens the pseudo-terminal (and the TCP port). False when one of them could not be had.
    bool Start();
    void Stop();
    // The pseudo-terminal's slave side, to open like a serial port.
    std::string DevicePath() const;
    uint16_t TcpPort() const;
    const BusReaderOptions& Options() const { return m_options; }

    void AddFault(BusFault fault);
    void ClearFaults();
    // Replaces the line faults and counts replies afresh.
    void SetLineFaults(const LineFaults& faults);
    long FaultedReplies() const { return m_lineFaults.FaultedReplies(); }
    void SetScript(Script script);
    // Sends foreign bytes (0x55) on the line every few milliseconds while on.
    void SetChatter(bool on);
    // The longest time between two chatter bytes since chatter was switched on: a loaded machine can stall
    // the simulator's thread, and a line silent that long is no longer chattering.
    std::chrono::milliseconds LongestChatterGap() const;
    // Sends a frame on its own: [command, status, data...] to `destination`, framed like an answer.
    void SendUnsolicited(uint8_t destination, const BusBytes& answerBody);
    // Sends bytes as they are, for frames that a real reader would garble.
    void SendBytes(const BusBytes& wire);
    // Message bodies [command, status, data...]: the tag as a transponder message in the reader's current
    // form (long: header, type, format, header byte, ID length, ID; short: two header bytes, type, format,
    // header byte, ID length in bits, ID), and a status message.
    BusBytes TransponderMessage() const;
    BusBytes StatusMessage() const;
    // The wire bytes of the transponder message that message mode sends: to the host that spoke last.
    BusBytes MessageFrame() const;
    // The next poll is answered with this body instead of "nothing pending"; polls take them oldest first.
    void QueueForPolling(BusBytes answerBody);
    BusReaderState State() const;

    // Bytes that crossed the pseudo-terminal so far, both ways.
    uint64_t LineBytes() const;
    // The requests taken so far, oldest first (the latest few thousand of a long run).
    std::vector<BusRequest> Requests() const;
    void ClearRequests();
    // Waits until at least `count` requests have been taken.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    // State the reader keeps from the commands: its UHF carrier, and its trigger (on from a trigger command
    // with a time or without a limit until one with the time 00).
    bool CarrierOn() const;
    bool Triggered() const;

    // Wire bytes of an answer frame: preamble, start byte, [destination, source, body...], checksum, end
    // byte, stuffed or not. `checksumXor` changes the checksum's low byte.
    static BusBytes AnswerFrame(tarnet::Stuffing stuffing, uint8_t destination, uint8_t source,
                                const BusBytes& body, uint8_t checksumXor = 0);

private:
    // The simulated file of the file commands: 16 blocks of 16 bytes.
    static constexpr size_t kFileBlocks = 16;
    static constexpr size_t kFileBlockSize = 16;
    class Port;
    struct Delivery {
        BusBytes wire;
        std::optional<BusFault> fault;
    };

    std::optional<Delivery> Answer(const BusRequest& request);
    std::optional<BusBytes> Respond(const BusRequest& request);
    std::optional<BusBytes> RespondManagement(const BusRequest& request);
    BusBytes ModeSwitch(std::span<const uint8_t> data);
    BusBytes Configuration(std::span<const uint8_t> data);
    BusBytes FileOperation(std::span<const uint8_t> data);
    std::optional<BusBytes> AssignAddress(std::span<const uint8_t> data);
    BusBytes VersionData() const;
    int LineBaud() const;
    BusBytes ReadBlocks(std::span<const uint8_t> data);
    BusBytes WriteBlocks(std::span<const uint8_t> data);
    BusBytes TagFunction(std::span<const uint8_t> data);
    BusBytes Inventory();
    BusBytes TransponderHead() const;
    // A long message: status OK and the transponder's head.
    BusBytes LongMessage() const;
    bool ChatterOn() const;
    void NoteChatterByte();
    tarnet::Stuffing ReplyStuffing() const;

    SimTag& m_tag;
    BusReaderOptions m_options;
    std::unique_ptr<Port> m_ptyPort, m_tcpPort;
    std::unique_ptr<DeviceEndpoint> m_pty, m_tcp;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestSignal;
    std::vector<BusRequest> m_requests;
    std::deque<BusFault> m_faults;
    LineFaultInjector m_lineFaults;
    Script m_script;
    bool m_chatter = false;
    std::chrono::steady_clock::time_point m_lastChatter;
    std::chrono::steady_clock::duration m_longestChatterGap{};
    bool m_carrierOn = false;
    bool m_triggered = false;
    uint8_t m_hostAddress = kDefaultHostAddress; // the source of the latest request taken
    BusReaderState m_state;
    std::deque<BusBytes> m_pollAnswers;
    std::vector<BusBytes> m_fileBlocks;
    std::vector<std::pair<uint8_t, BusBytes>> m_configuration; // parameter and value
    // A second handle on the pseudo-terminal, to read its line speed; opened once the endpoint's thread runs.
    std::atomic<int> m_lineFd{-1};
};

} // namespace sim
