// Simulated readers that speak ASCII command protocols over a pseudo-terminal: the SCEMTEC SIH900 (STX/ETX
// frames with a block check byte) and the METRATEC DeskID UHF (CR-terminated lines). Both answer from a
// simulated sensor tag and can misbehave on purpose for fault tests: in a window of replies (AsciiFault), and
// every k-th reply as a real line does (LineFaults.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "DeviceEndpoint.h"
#include "LineFaults.h"
#include "SimTag.h"

namespace sim {

// How a simulated reader misbehaves in the replies that the fault window covers.
enum class AsciiFault {
    None,
    Silent,     // no reply at all
    Garbage,    // bytes of no meaning, ended the way the protocol ends a reply
    ErrorReply, // the protocol's error reply
    Late,       // the right reply, but only after `lateBy`
    InPieces,   // the right reply, in small pieces with pauses between them
};

// Where a protocol leaves the form of a reply open, the simulated readers give either of two plausible forms,
// so that a host is tried against more than the one form it was written with.
enum class ReplyForm {
    Usual,
    // SCEMTEC: a write reply ends right after its status digit (ACK STX head '0' ETX BCC, nine bytes), and
    // the reply to RF on carries data characters after the tag flag. METRATEC: a write is acknowledged "OK!",
    // the carrier and reset commands "OK".
    Other,
};

struct AsciiSimOptions {
    AsciiFault fault = AsciiFault::None;
    int faultAfter = 0;  // replies answered normally before the fault starts
    int faultCount = -1; // replies the fault covers once started; -1: all that follow
    std::chrono::milliseconds lateBy{1500};
    std::chrono::milliseconds pieceGap{15};
    size_t pieceSize = 3;
    int baud = 0; // pace replies at this baud rate; 0: at once
    // What the reader says it is; empty for the model's own text.
    std::string identity;
    LineFaults lineFaults{};
    ReplyForm replyForm = ReplyForm::Usual;
};

class AsciiReaderSim : public DeviceHandler {
public:
    ~AsciiReaderSim() override;

    // Opens the pseudo-terminal and serves it; false when no pseudo-terminal could be had.
    bool Start();
    // Ends serving; the derived simulators call it from their destructors, before their parts go.
    void Stop();
    // The device path that the program under test opens.
    std::string DevicePath() const;

    // The commands received so far, as text without framing, in order (the latest few thousand of a long
    // run).
    std::vector<std::string> Commands() const;
    // The bytes received so far, framing included (the latest 128 KiB or more of a long run).
    std::vector<uint8_t> ReceivedBytes() const;
    void ClearRecord();
    // Replaces the line faults and counts replies afresh.
    void SetLineFaults(const LineFaults& faults);
    long FaultedReplies() const { return m_lineFaults.FaultedReplies(); }

    void OnBytes(std::span<const uint8_t> bytes, DeviceOutput& out) override;
    // Sends the overtaken late replies whose time has come.
    void OnTick(DeviceOutput& out) override { m_lineFaults.SendDue(out); }

protected:
    AsciiReaderSim(SimTag& tag, AsciiSimOptions options);

    // Takes the command texts complete in `m_input` out of it.
    virtual std::vector<std::string> TakeCommands(std::vector<uint8_t>& input) = 0;
    // The reply bytes to one command.
    virtual std::vector<uint8_t> Reply(const std::string& command) = 0;
    virtual std::vector<uint8_t> ErrorReply() = 0;
    virtual std::vector<uint8_t> GarbageReply() = 0;

    SimTag& m_tag;
    AsciiSimOptions m_options;

private:
    void Send(const std::vector<uint8_t>& reply, DeviceOutput& out);

    std::unique_ptr<DeviceEndpoint> m_endpoint;
    LineFaultInjector m_lineFaults;
    std::vector<uint8_t> m_input;
    int m_replies = 0;
    mutable std::mutex m_recordMutex;
    std::vector<std::string> m_commands;
    std::vector<uint8_t> m_received;
};

// SCEMTEC SIH900. Requests are STX, command text, ETX, BCC (STX XOR text XOR ETX). Replies are ACK, STX, the
// first four command characters, a status digit ('0' done), 'y' or 'n' (tag answered or not), data
// characters, ETX and BCC (a write reply of the other form ends after the status digit); a request with a
// wrong BCC or an unknown command is answered NAK. Commands: "1001" start (data: identity), "1000" stop,
// "F00001" RF on, "4F38n" bank, address (4 hex), count - 1 (2 hex): read words as hex text; "5F38n" bank,
// address (4 hex), value (4 hex): write a word.
class ScemtecSim : public AsciiReaderSim {
public:
    explicit ScemtecSim(SimTag& tag, AsciiSimOptions options = {});
    ~ScemtecSim() override { Stop(); }
    static constexpr const char* kIdentity = "SIHX900 V2.10";
    static constexpr int kLineBaud = 230400;

protected:
    std::vector<std::string> TakeCommands(std::vector<uint8_t>& input) override;
    std::vector<uint8_t> Reply(const std::string& command) override;
    std::vector<uint8_t> ErrorReply() override;
    std::vector<uint8_t> GarbageReply() override;

private:
    // `flag` 0: the reply ends after its status digit.
    std::vector<uint8_t> Frame(uint8_t lead, const std::string& head, char status, char flag,
                               const std::string& data) const;
};

// METRATEC DeskID UHF. Requests and replies are text lines ended by CR. Commands: "REV" (identity), "RST",
// "MOD STD ETSI", "SRI ON", "SRI OFF" ("OK!"; "OK" in the other form), "INV SSL" (the EPC as hex),
// "RDT SSL <bank> <address> <count>" (hex words, bank RES EPC TID USR, numbers in hex),
// "WDT SSL <bank> <address> <value>" ("OK"; "OK!" in the other form). No tag gives
// "TNR", a range outside the bank "TOR", anything else "UCO".
//
// The carrier: "SRI ON" switches it on and keeps it on until "SRI OFF" or "RST"; it is off after power-up.
// With the carrier off the reader still answers a tag command, with its field on for that command alone, so
// the tag (SimTag::SetFieldPower) is powered only while the command runs and loses a log that it began.
class MetratecSim : public AsciiReaderSim {
public:
    explicit MetratecSim(SimTag& tag, AsciiSimOptions options = {});
    ~MetratecSim() override { Stop(); }
    static constexpr const char* kIdentity = "DESKID_UHF 0104";
    static constexpr int kLineBaud = 460800;

    // Whether "SRI ON" has switched the carrier on (and nothing has switched it off since).
    bool CarrierOn() const { return m_carrierOn; }

protected:
    std::vector<std::string> TakeCommands(std::vector<uint8_t>& input) override;
    std::vector<uint8_t> Reply(const std::string& command) override;
    std::vector<uint8_t> ErrorReply() override;
    std::vector<uint8_t> GarbageReply() override;

private:
    std::vector<uint8_t> TagReply(const std::string& command);
    void SwitchCarrier(bool on);

    std::atomic<bool> m_carrierOn{false};
};

} // namespace sim
