// The one object through which the application talks to a UHF RFID reader: the reader families' backends
// (Backends.cpp: FEIG, SCEMTEC, HARTING, CAEN, METRATEC, Tervik), discovery, RF field, inventory, identity
// reads and tag memory access, with every exchange written to the console.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <memory>
#include <span>
#include <vector>

#include "Backend.h"
#include "ConsoleSink.h"
#include "ReaderResults.h"
#include "SerialLine.h"

class CReader {
public:
    // Backend numbers, the vendor column of the profile table.
    enum Backend {
        BackendNone = 0,
        BackendFeig = 1,
        BackendScemtec = 2,
        BackendHarting = 3,
        BackendCaen = 4,
        BackendMetratec = 5,
        BackendTervik = 6
    };

    static constexpr int kAttempts = 10;
    static constexpr int kFewAttempts = 2;
    static constexpr size_t kTextSize = 2048;   // m_text, and the caller's text buffers
    static constexpr size_t kBufferSize = 4096; // m_buffer
    // Words of one bank read piece at most (a FEIG reader on USB carries 64).
    static constexpr int kPieceWordsMax = 64;
    // Reads of one piece or text at most on a line in doubt, until two in a row agree: enough that replies
    // late one in five and copies one in seven still leave two clean reads in a row.
    static constexpr int kConfirmReads = 8;
    // m_result of a serial exchange that received nothing in time (the exchange itself returns 0 bytes), so
    // that a reader that went away never passes as success with old buffer contents.
    static constexpr int32_t kResultNoReply = reader::kResultNoReply;
    // The result of a METRATEC error reply.
    static constexpr int32_t kResultErrorReply = reader::kResultErrorReply;

    explicit CReader(CConsoleSink* console);
    ~CReader();
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // The reader's own pauses (trigger waits, the switch-on time of a reader without a trigger) go through
    // `pause`, which returns false when the run was stopped during it; by default they end early on the
    // program's stop request (Ctrl-C). A window that runs the reader on a worker passes the worker's wait.
    using Pause = std::function<bool(std::chrono::milliseconds)>;
    void SetPause(Pause pause);
    bool PauseFor(std::chrono::milliseconds duration) const;

    // Profile and state.
    uint8_t SelectProfile(int typeCode);
    bool IsConnected() const { return m_isConnected; }
    int32_t GetBackend() const { return m_backend; }
    int32_t GetReaderName(char* name) const; // name holds at least kTextSize bytes
    const ReaderProfile& Profile() const { return m_profile; }

    // The bus addresses of the reader and of this PC, for the readers on a bus; the low byte goes out.
    struct BusAddresses {
        int32_t device = 0;
        int32_t pc = 0;
    };
    void SetBusAddresses(BusAddresses addresses) { m_addresses = addresses; }
    const BusAddresses& Addresses() const { return m_addresses; }

    // Discovery, connection and reader management. SelectScan makes backend `backend` the one a scan tries;
    // ScanSelected says whether a scan tries `backend`.
    void SelectScan(int backend);
    bool ScanSelected(int backend) const;
    bool ScanCom(int port);
    bool ScanUsb(int index);
    // What the last ScanCom met at its port: Usable when a reader answered, or when the port opened and none
    // did; otherwise why the port could not serve one.
    platform::PortCause ScanPortCause() const { return m_scanPortCause; }
    // The COM port that ScanCom found the connected reader on; 0 without a connection or over USB.
    int ConnectedPort() const { return m_isConnected ? m_connectedPort : 0; }
    void Disconnect();
    // The reset and configuration exchanges are not judged here: each returns 0 or the failure it gave.
    int32_t ResetReader();
    int32_t SetAnticollision(bool on);
    int32_t ResetConfigEeprom();
    bool CheckLibraryVersions(char* report); // report holds at least kTextSize bytes

    // RF field, trigger, inventory and identity reads. Results: 0 success.
    int32_t RfOn();
    // Switches the carrier off where RfOn keeps it on for good (METRATEC); elsewhere kResultNotSupported.
    int32_t RfOff();
    int32_t TriggerOn();
    int32_t TriggerOnWait();
    int32_t TriggerOff();
    // How many attempts an inventory makes: kAttempts, or kFewAttempts where another one follows soon.
    enum class Attempts { Full, Few };
    int32_t Inventory(char* text, Attempts attempts); // text holds at least kTextSize bytes
    int32_t ReadTid(char* text);                      // text holds at least kTextSize bytes
    int32_t ReadEpc(int32_t* words);

    // Tag memory; words[k] receives word k of the bank, so the array must reach past address + count - 1.
    int32_t ReadBank(int32_t* words, int bank, int address, int count);
    int32_t WriteBank(int bank, int address, int value);

    // What every backend works on; each family keeps the rest in its own state (StateOf).
    char m_text[kTextSize]{};        // the console line being built (Log, EmitText)
    int32_t m_backend = 0;           // the backend connected or being scanned (0: none)
    int32_t m_result = 0;            // the last attempt's result, which the attempt rule judges
    int32_t m_tagIdByte = 0x35;      // the tag's first ID byte from an inventory, which HARTING and
                                     // METRATEC bank commands name
    uint8_t m_buffer[kBufferSize]{}; // requests and replies of the last exchange

    // ---- Building blocks of the backends (Backend*.cpp) ----

    // Console: one text built in m_text (cut to its size) and handed to the console.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EmitText(); // hands m_text to the console
    // A text a library handed over (up to its NUL, `capacity` characters at most) between `prefix` and
    // `suffix`, control characters by their names, so that none of its bytes can end or break the line.
    void LogLibraryText(const char* prefix, const char* text, size_t capacity, const char* suffix);
    void LogBytes(const char* prefix, const uint8_t* bytes, size_t count, const char* byteFormat,
                  const char* suffix);
    void LogError(int32_t result); // a failed exchange, as it happens
    // Connection state: a failed scan step clears it, an identified reader marks it.
    void ClearConnection();
    void MarkConnected(int backend, uint8_t typeCode);
    // False, with kResultMissingFunction in m_result, when the library lacks the entry point.
    bool HasEntry(bool present);
    // The state that `backend` keeps for itself (ReaderBackend::makeState).
    template <typename State> State& StateOf(const ReaderBackend& backend) {
        return static_cast<State&>(*m_states[IndexOf(backend)]);
    }
    template <typename State> const State& StateOf(const ReaderBackend& backend) const {
        return static_cast<const State&>(*m_states[IndexOf(backend)]);
    }

    // Serial lines: `line` is the line a backend's state keeps, `open` the state's pointer that points at it
    // while its port is open (SerialLineState).
    int32_t OpenSerialLine(CSerialLine*& open, CSerialLine& line, int port);
    void CloseSerialLine(CSerialLine*& open);
    // Clears the line before a request (proving it in step with the row's marker request when it is owed, and
    // logging that) and writes it; false, with m_result set, when nothing was sent.
    bool SendRequest(CSerialLine* line, std::span<const uint8_t> request);
    // Reads the reply to the request just sent into m_buffer (see CSerialLine::Read).
    template <typename Complete> size_t ReadReply(Complete&& complete) {
        return m_line != nullptr ? m_line->Read(m_buffer, std::forward<Complete>(complete)) : 0;
    }
    // Records the outcome of reading a reply: `replyLength` checked bytes in m_buffer out of `received`, of
    // which `behind` came after the reply. A checked reply is taken only when the line stays quiet behind
    // it; otherwise it is rejected as RejectReply does.
    void SettleReply(size_t replyLength, size_t received, size_t behind = 0);
    // A request that could not be made: no reply in m_buffer, `result` in m_result.
    void NothingSent(int32_t result);
    // A reply that passed the link's check but not the operation's (fewer data than asked, not the data a
    // read asks for): the attempt fails with kResultBadReply, the right reply may still come, and the line is
    // proved in step before its next request.
    void RejectReply();
    // The reader refused the request (an error reply, which answers it): the line stays in step, but a
    // refusal that came out of turn leaves a reply owed, so the line is in doubt.
    void ReplyRefused();
    // Bytes of the last serial reply in m_buffer.
    size_t ReplyLength() const { return m_replyLength; }
    // Whether reply byte `position` of the last serial exchange was received and equals `value`.
    bool ReplyByteIs(size_t position, uint8_t value) const;
    bool ReplyStartsWith(const char* text) const;

private:
    // The row of the backend in m_backend; nullptr when none is connected or being scanned.
    const ReaderBackend* Ops() const { return FindBackend(m_backend); }
    size_t IndexOf(const ReaderBackend& backend) const;
    void LogDevicePath(int port);

    // The attempt rule: up to `attempts` tries of `attempt`, stopping at the first that passes (m_result 0).
    template <typename Attempt> int32_t RunAttempts(int attempts, Attempt attempt);
    // The open serial line of the connected backend; nullptr for the readers reached through a library,
    // which prove their replies themselves or have no line of ours.
    CSerialLine* ConnectedLine() const;
    // Reads `value` with `readInto(value)` (the attempt rule over one read; true when it passed). On a line
    // in doubt, or when a doubt arose during the read, the value counts only once a second read agrees with
    // it: a stale reply of another request brings other content, a copy of this one the same. Reads go on,
    // up to kConfirmReads in all, until two in a row agree, each after a disagreement behind a marker;
    // `again` is their room. `what` names the value in the console lines. False, with m_result set, when a
    // read failed or no two agreed (kResultUnconfirmed). `anchored`, where given, says whether the value came
    // from a read sent right behind a marker's reply (alone, or one of the two that agree): from a reader
    // that answers in order that read is right, whatever a later marker shows.
    template <typename Value, typename ReadInto>
    bool ReadConfirmed(Value& value, Value& again, const char* what, ReadInto&& readInto,
                       bool* anchored = nullptr);
    // A tag operation that hands back a text: as RunHookOperation, the text confirmed by ReadConfirmed and
    // written to the caller's `text` only then.
    int32_t RunTextOperation(const char* title, bool (*ReaderBackend::*hook)(CReader&, char*), int attempts,
                             char* text, const char* what);
    // Whether a tag operation with hook `hook` can run: false, with m_result set, when no reader is
    // connected or the reader has no command for it.
    bool StartOperation(bool hook);
    // Ends a tag operation: a failure gets one console line that names it. Returns m_result.
    int32_t FinishOperation();
    // A tag operation that is one hook of the row: its title line, the attempt rule over the connected
    // backend's `hook` with `args`, and the line of a failure.
    template <typename Hook, typename... Args>
    int32_t RunHookOperation(const char* title, Hook ReaderBackend::*hook, int attempts, Args... args);
    int32_t TriggerOnOperation(bool wait);
    // The marker request of `line`'s row for the connected addresses, in `out`.
    std::span<const uint8_t> MarkerOf(const CSerialLine& line, std::span<uint8_t> out) const;
    // Proves the line of the last serial request in step; false, with m_result set and its line logged,
    // when the marker's reply did not come.
    bool ProveLine();
    // The step marks of the line of the last serial request (all 0 without one).
    CSerialLine::StepMarks LineMarks() const;
    void LogResync(int dropped);

    ReaderProfile m_profile{};
    CConsoleSink* m_console = nullptr;
    bool m_isConnected = false;
    std::vector<std::unique_ptr<BackendState>> m_states; // by position in ReaderBackends()
    std::vector<bool> m_scanSelected;                    // by position in ReaderBackends()
    BusAddresses m_addresses;
    CSerialLine* m_line = nullptr;  // the line of the last serial request
    size_t m_replyLength = 0;       // bytes of the last serial reply in m_buffer
    bool m_permissionNoted = false; // the missing-permission hint is written once
    platform::PortCause m_scanPortCause = platform::PortCause::Usable;
    int m_connectedPort = 0;
    Pause m_pause; // empty: the program's stop request
};
