#include "CReader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ComPort.h"
#include "ComPorts.h"
#include "LibraryLoader.h"
#include "ReaderText.h"
#include "StopSignals.h"

namespace {

constexpr int kNoTriggerSleepMs = 2000;
// Pieces of a bank read on a serial line between two markers that prove the line in step.
constexpr int kPiecesPerProof = 8;

} // namespace

CReader::CReader(CConsoleSink* console) : m_console(console) {
    for (const ReaderBackend* backend : ReaderBackends()) {
        m_states.push_back(backend->makeState != nullptr ? backend->makeState() : nullptr);
        m_scanSelected.push_back(false);
    }
    m_isConnected = false;
    SelectProfile(0);
    m_backend = BackendNone;
    m_tagIdByte = 0x35;
}

CReader::~CReader() {
    Disconnect();
    // Links that a failed operation left open are closed too.
    for (const std::unique_ptr<BackendState>& state : m_states) {
        if (auto* serial = dynamic_cast<SerialLineState*>(state.get())) {
            CloseSerialLine(serial->open);
        }
    }
}

size_t CReader::IndexOf(const ReaderBackend& backend) const {
    const auto backends = ReaderBackends();
    for (size_t i = 0; i < backends.size(); ++i) {
        if (backends[i] == &backend) {
            return i;
        }
    }
    return backends.size();
}

uint8_t CReader::SelectProfile(int typeCode) {
    m_profile = FindProfile(static_cast<uint8_t>(typeCode & 0xFF));
    return m_profile.typeCode;
}

int32_t CReader::GetReaderName(char* name) const {
    reader::TextWriter out(name, kTextSize);
    out.Add("%s", m_profile.name);
    return static_cast<int32_t>(out.Length());
}

void CReader::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_text, sizeof(m_text), format, args);
    va_end(args);
    EmitText();
}

void CReader::EmitText() {
    // A line cut at the text's size (a long reply shown whole) still ends as a line, so that the next one
    // starts on a line of its own.
    const size_t length = strnlen(m_text, sizeof(m_text));
    if (length == sizeof(m_text) - 1 && m_text[length - 1] != '\n') {
        m_text[length - 1] = '\n';
    }
    if (m_console != nullptr) {
        m_console->AddText(m_text);
    }
}

void CReader::LogBytes(const char* prefix, const uint8_t* bytes, size_t count, const char* byteFormat,
                       const char* suffix) {
    reader::TextWriter out(m_text, sizeof(m_text));
    out.Add("%s", prefix);
    for (size_t i = 0; i < count; ++i) {
        out.Add(byteFormat, bytes[i]);
    }
    out.Add("%s", suffix);
    EmitText();
}

void CReader::LogLibraryText(const char* prefix, const char* text, size_t capacity, const char* suffix) {
    reader::TextWriter out(m_text, sizeof(m_text));
    out.Add("%s", prefix);
    reader::AppendCrShown(out, reinterpret_cast<const uint8_t*>(text), strnlen(text, capacity));
    out.Add("%s", suffix);
    EmitText();
}

void CReader::LogDevicePath(int port) {
    const std::string path = platform::ComPortDevice(port);
    if (path.empty()) {
        Log("  COM%02d has no device\n", port);
        return;
    }
    Log("  COM%02d is %s\n", port, path.c_str());
    if (!m_permissionNoted && platform::DeviceDeniesUser(path)) {
        m_permissionNoted = true;
        Log("  No permission to open %s: the user must be in the dialout group\n", path.c_str());
    }
}

void CReader::ClearConnection() {
    m_backend = BackendNone;
    m_isConnected = false;
}

void CReader::MarkConnected(int backend, uint8_t typeCode) {
    m_backend = backend;
    m_isConnected = true;
    SelectProfile(typeCode);
}

// ---- Discovery, connection and reader management ----

void CReader::SelectScan(int backend) {
    const auto backends = ReaderBackends();
    for (size_t i = 0; i < backends.size(); ++i) {
        m_scanSelected[i] = backends[i]->number == backend;
    }
}

bool CReader::ScanSelected(int backend) const {
    const ReaderBackend* row = FindBackend(backend);
    return row != nullptr && m_scanSelected[IndexOf(*row)];
}

bool CReader::ScanCom(int port) {
    Log("Scan COM Port %02d\n", port);
    const bool wasConnected = m_isConnected;
    bool pathLogged = false;
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (!ScanSelected(backend->number) || m_backend != BackendNone || backend->scanCom == nullptr) {
            continue;
        }
        if (!pathLogged) {
            LogDevicePath(port);
            pathLogged = true;
        }
        backend->scanCom(*this, port);
    }
    // The steps closed what they opened: opening the port once more shows what kept them from a reader.
    m_scanPortCause = m_isConnected || !pathLogged
                          ? platform::PortCause::Usable
                          : platform::ComPort::Probe(("com" + std::to_string(port)).c_str());
    if (m_isConnected && !wasConnected) {
        m_connectedPort = port;
    }
    return m_isConnected;
}

bool CReader::ScanUsb(int index) {
    Log("Scan USB Port %02d\n", index);
    if (!m_isConnected) {
        m_connectedPort = 0;
    }
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (ScanSelected(backend->number) && m_backend == BackendNone && backend->scanUsb != nullptr) {
            backend->scanUsb(*this, index);
        }
    }
    return m_isConnected;
}

void CReader::Disconnect() {
    if (!m_isConnected) {
        return;
    }
    Log("Disconnect Reader\n");
    if (const ReaderBackend* ops = Ops()) {
        ops->disconnect(*this);
    }
    m_backend = BackendNone;
    m_isConnected = false;
    SelectProfile(0);
}

int32_t CReader::ResetReader() {
    Log("Reset Reader\n");
    const ReaderBackend* ops = Ops();
    return ops != nullptr && ops->resetReader != nullptr ? ops->resetReader(*this) : m_result;
}

int32_t CReader::SetAnticollision(bool on) {
    Log(on ? "Enable Anticollision\n" : "Disable Anticollision\n");
    const ReaderBackend* ops = Ops();
    return ops != nullptr && ops->setAnticollision != nullptr ? ops->setAnticollision(*this, on) : m_result;
}

int32_t CReader::ResetConfigEeprom() {
    Log("Reset Config EEROM\n");
    const ReaderBackend* ops = Ops();
    return ops != nullptr && ops->resetConfiguration != nullptr ? ops->resetConfiguration(*this) : m_result;
}

// ---- Attempts ----

template <typename Attempt> int32_t CReader::RunAttempts(int attempts, Attempt attempt) {
    for (int i = 0; i < attempts; ++i) {
        if (attempt()) {
            m_result = 0;
            break;
        }
    }
    return m_result;
}

CSerialLine* CReader::ConnectedLine() const {
    const ReaderBackend* ops = Ops();
    if (ops == nullptr) {
        return nullptr;
    }
    const auto* serial = dynamic_cast<const SerialLineState*>(m_states[IndexOf(*ops)].get());
    return serial != nullptr ? serial->open : nullptr;
}

template <typename Value, typename ReadInto>
bool CReader::ReadConfirmed(Value& value, Value& again, const char* what, ReadInto&& readInto,
                            bool* anchored) {
    CSerialLine* line = ConnectedLine();
    const bool inDoubt = line != nullptr && line->Doubt().Doubtful();
    const unsigned raised = line != nullptr ? line->Doubt().Raised() : 0;
    bool valueAnchored = false;
    if (anchored != nullptr) {
        *anchored = false;
    }
    if (!readInto(value)) {
        return false;
    }
    if (line == nullptr) {
        return true;
    }
    valueAnchored = line->LastSentBehindMarker();
    if (!inDoubt && line->Doubt().Raised() == raised) {
        if (anchored != nullptr) {
            *anchored = valueAnchored;
        }
        return true;
    }
    for (int read = 1; read < kConfirmReads; ++read) {
        // After a disagreement the next read goes behind a marker, unless the read before did: a reader that
        // answers in order has then answered everything asked before, so a line that lags a reply or more
        // behind its requests cannot bring the same stale reply twice.
        if (read > 1 && !line->LastSentBehindMarker()) {
            line->MarkOwed();
        }
        if (!readInto(again)) {
            return false;
        }
        const bool againAnchored = line->LastSentBehindMarker();
        if (again == value) {
            if (anchored != nullptr) {
                *anchored = valueAnchored || againAnchored;
            }
            return true;
        }
        // One of the two was a stale reply, whose own request's reply may still come in its turn: the doubt
        // lasts as long as stale replies do.
        line->Doubt().Raise();
        Log("  %s: not the same as the read before, read again\n", what);
        std::swap(value, again);
        valueAnchored = againAnchored;
    }
    m_result = reader::kResultUnconfirmed;
    Log("  %s: no two of %d reads in a row the same\n", what, kConfirmReads);
    return false;
}

int32_t CReader::RunTextOperation(const char* title, bool (*ReaderBackend::*hook)(CReader&, char*),
                                  int attempts, char* text, const char* what) {
    Log("%s", title);
    const ReaderBackend* ops = Ops();
    if (StartOperation(ops != nullptr && ops->*hook != nullptr)) {
        std::array<char, kTextSize> first;
        std::array<char, kTextSize> again;
        const auto readInto = [&](std::array<char, kTextSize>& into) {
            into.fill('\0');
            return RunAttempts(attempts, [&] { return (ops->*hook)(*this, into.data()); }) == 0;
        };
        if (ReadConfirmed(first, again, what, readInto)) {
            first.back() = '\0';
            std::memcpy(text, first.data(), std::strlen(first.data()) + 1);
        }
    }
    return FinishOperation();
}

template <typename Hook, typename... Args>
int32_t CReader::RunHookOperation(const char* title, Hook ReaderBackend::*hook, int attempts, Args... args) {
    Log("%s", title);
    const ReaderBackend* ops = Ops();
    if (StartOperation(ops != nullptr && ops->*hook != nullptr)) {
        RunAttempts(attempts, [&] { return (ops->*hook)(*this, args...); });
    }
    return FinishOperation();
}

bool CReader::StartOperation(bool hook) {
    if (!m_isConnected) {
        m_result = reader::kResultNotConnected;
        return false;
    }
    if (!hook) {
        m_result = reader::kResultNotSupported;
        return false;
    }
    return true;
}

int32_t CReader::FinishOperation() {
    if (m_result != 0) {
        reader::TextWriter out(m_text, sizeof(m_text));
        out.Add("  Failed (%d): ", m_result);
        reader::AppendResultText(out, m_result);
        out.Add("\n");
        EmitText();
    }
    return m_result;
}

void CReader::LogError(int32_t result) {
    reader::TextWriter out(m_text, sizeof(m_text));
    out.Add("  Error: ");
    reader::AppendResultText(out, result);
    out.Add("\n");
    EmitText();
}

bool CReader::HasEntry(bool present) {
    if (!present) {
        m_result = reader::kResultMissingFunction;
        return false;
    }
    return true;
}

void CReader::SetPause(Pause pause) {
    m_pause = std::move(pause);
}

bool CReader::PauseFor(std::chrono::milliseconds duration) const {
    return m_pause ? m_pause(duration) : platform::WaitUnlessStopped(duration);
}

int32_t CReader::RfOn() {
    return RunHookOperation("Tag RF On\n", &ReaderBackend::rfOn, kAttempts);
}

int32_t CReader::RfOff() {
    return RunHookOperation("Tag RF Off\n", &ReaderBackend::rfOff, kAttempts);
}

int32_t CReader::TriggerOnOperation(bool wait) {
    Log("Tag Trigger On\n");
    const ReaderBackend* ops = Ops();
    const bool hasTrigger = ops != nullptr && ops->triggerOn != nullptr;
    if (m_isConnected && !hasTrigger) {
        // These readers have always taken their ten attempts of 2 s here; workflows time their steps by it. A
        // stop cuts the pause short.
        PauseFor(std::chrono::milliseconds(kAttempts * kNoTriggerSleepMs));
    }
    if (StartOperation(hasTrigger)) {
        RunAttempts(kAttempts, [&] { return ops->triggerOn(*this, wait); });
    }
    return FinishOperation();
}

int32_t CReader::TriggerOn() {
    return TriggerOnOperation(false);
}

int32_t CReader::TriggerOnWait() {
    return TriggerOnOperation(true);
}

int32_t CReader::TriggerOff() {
    return RunHookOperation("Tag Trigger Off\n", &ReaderBackend::triggerOff, kAttempts);
}

int32_t CReader::Inventory(char* text, Attempts attempts) {
    return RunTextOperation("Tag Inventory\n", &ReaderBackend::inventory,
                            attempts == Attempts::Few ? kFewAttempts : kAttempts, text, "Inventory");
}

int32_t CReader::ReadTid(char* text) {
    return RunTextOperation("Tag Read TID\n", &ReaderBackend::readTid, kAttempts, text, "TID");
}

int32_t CReader::ReadEpc(int32_t* words) {
    Log("Tag Read EPC\n");
    const ReaderBackend* ops = Ops();
    if (StartOperation(ops != nullptr && ops->readEpc != nullptr)) {
        using Epc = std::array<int32_t, 8>;
        Epc first;
        Epc again;
        // A reader that hands back fewer words leaves the caller's others as they were.
        const auto readInto = [&](Epc& into) {
            std::copy_n(words, into.size(), into.begin());
            return RunAttempts(kAttempts, [&] { return ops->readEpc(*this, into.data()); }) == 0;
        };
        if (ReadConfirmed(first, again, "EPC words", readInto)) {
            std::copy(first.begin(), first.end(), words);
        }
    }
    return FinishOperation();
}

int32_t CReader::ReadBank(int32_t* words, int bank, int address, int count) {
    Log("Tag Read Bank %02X, Adr %03X\n", bank, address);
    const ReaderBackend* ops = Ops();
    if (!StartOperation(ops != nullptr && ops->readBankPiece != nullptr)) {
        return FinishOperation();
    }
    if (count <= 0) {
        m_result = 0; // nothing to read is read
        return m_result;
    }
    if (ops->beginBankAccess != nullptr) {
        ops->beginBankAccess(*this, bank);
    }
    // On a reader's own serial line the words are trusted only once a marker answered with no reply too many
    // behind them (CSerialLine). The first piece after a marker is the right one, and so is a piece whose
    // reads agree, one of them right behind a marker; the others since that marker are read again when a
    // later one shows more replies than were owed, each behind a marker of its own until the read is back
    // where it was.
    const int end = address + count;
    int certain = address; // words before it are proven
    int careful = address; // pieces before it are each read behind a marker
    int sinceProof = 0;    // pieces read since the last marker
    // Each reading again proves at least one piece more, so this bound is never reached on a line that stays
    // in step for two replies at a time.
    int rereadsLeft = count;
    const auto readAgain = [&] {
        if (--rereadsLeft < 0) {
            m_result = reader::kResultOutOfStep;
            LogError(m_result);
            return false;
        }
        Log("  Words from Adr %03X read again: the line was out of step behind them\n", certain);
        careful = address;
        address = certain;
        sinceProof = 0;
        return true;
    };
    // Each piece is read into `first` and reaches the caller's words once confirmed (ReadConfirmed).
    using PieceWords = std::array<int32_t, kPieceWordsMax>;
    PieceWords first;
    PieceWords again;
    while (address < end) {
        const int most = ops->pieceWords(*this);
        const int piece = std::min(most > 0 ? std::min(most, kPieceWordsMax) : kPieceWordsMax, end - address);
        if (address < careful && m_line != nullptr) {
            m_line->MarkOwed();
        }
        const CSerialLine::StepMarks before = LineMarks();
        const auto readInto = [&](PieceWords& into) {
            into.fill(-1);
            return RunAttempts(kAttempts, [&] {
                       return ops->readBankPiece(*this, into.data(), bank, address, piece);
                   }) == 0;
        };
        char what[32];
        std::snprintf(what, sizeof what, "Words from Adr %03X", address);
        bool anchored = false;
        if (!ReadConfirmed(first, again, what, readInto, &anchored)) {
            break;
        }
        std::copy_n(first.begin(), piece, words + address);
        const CSerialLine::StepMarks after = LineMarks();
        const bool doubted = after.doubts != before.doubts;
        // A doubt about replies of this piece alone is settled when the piece is anchored.
        if (doubted && !(anchored && certain == address)) {
            if (!readAgain()) {
                break;
            }
            continue;
        }
        if (doubted || after.proofs != before.proofs) {
            certain = address + piece; // the first piece behind a marker, or an anchored one
            sinceProof = 0;
        }
        address += piece;
        ++sinceProof;
        if (m_line != nullptr && (address >= end || (sinceProof >= kPiecesPerProof && address >= careful))) {
            if (RunAttempts(kAttempts, [&] { return ProveLine(); }) != 0) {
                break;
            }
            if (LineMarks().doubts != after.doubts && certain < address) {
                if (!readAgain()) {
                    break;
                }
                continue;
            }
            certain = address;
            sinceProof = 0;
        }
    }
    if (ops->endBankAccess != nullptr) {
        ops->endBankAccess(*this);
    }
    return FinishOperation();
}

int32_t CReader::WriteBank(int bank, int address, int value) {
    Log("Tag Write Bank %02X, Adr %03X\n", bank, address);
    const ReaderBackend* ops = Ops();
    if (!StartOperation(ops != nullptr && ops->writeBank != nullptr)) {
        return FinishOperation();
    }
    if (ops->beginBankAccess != nullptr) {
        ops->beginBankAccess(*this, bank);
    }
    RunAttempts(kAttempts, [&] { return ops->writeBank(*this, bank, address, value); });
    if (ops->endBankAccess != nullptr) {
        ops->endBankAccess(*this);
    }
    return FinishOperation();
}

// ---- Serial lines ----

int32_t CReader::OpenSerialLine(CSerialLine*& open, CSerialLine& line, int port) {
    CloseSerialLine(open);
    const int result = line.Open(port);
    if (result >= 0) {
        open = &line;
        return result;
    }
    line.Close();
    if (result == reader::kResultPowerOff) {
        Log("%s", line.Row().powerOffText);
    }
    return result;
}

void CReader::CloseSerialLine(CSerialLine*& open) {
    if (open != nullptr) {
        open->Close();
        if (m_line == open) {
            m_line = nullptr;
        }
        open = nullptr;
    }
}

bool CReader::ReplyByteIs(size_t position, uint8_t value) const {
    return position < m_replyLength && m_buffer[position] == value;
}

bool CReader::ReplyStartsWith(const char* text) const {
    const size_t length = std::strlen(text);
    return length <= m_replyLength && std::memcmp(m_buffer, text, length) == 0;
}

std::span<const uint8_t> CReader::MarkerOf(const CSerialLine& line, std::span<uint8_t> out) const {
    const size_t length = line.Row().markerRequest(static_cast<uint8_t>(m_addresses.device),
                                                   static_cast<uint8_t>(m_addresses.pc), out);
    return out.first(std::min(length, out.size()));
}

void CReader::LogResync(int dropped) {
    Log("  Line brought back in step: %d stale %s dropped\n", dropped, dropped == 1 ? "reply" : "replies");
}

bool CReader::SendRequest(CSerialLine* line, std::span<const uint8_t> request) {
    m_replyLength = 0;
    m_line = line;
    if (line == nullptr) {
        m_result = kResultNoReply;
        return false;
    }
    uint8_t marker[CSerialLine::kMarkerMax];
    const CSerialLine::Sent sent = line->Send(request, MarkerOf(*line, marker));
    if (line->LastResyncDropped() >= 0) {
        LogResync(line->LastResyncDropped());
    }
    switch (sent) {
    case CSerialLine::Sent::Yes:
        return true;
    case CSerialLine::Sent::LineBusy:
        m_result = reader::kResultLineBusy;
        LogError(m_result);
        return false;
    case CSerialLine::Sent::OutOfStep:
        m_result = reader::kResultOutOfStep;
        LogError(m_result);
        return false;
    case CSerialLine::Sent::Silent:
    case CSerialLine::Sent::Failed:
        break;
    }
    m_result = kResultNoReply;
    return false;
}

bool CReader::ProveLine() {
    if (m_line == nullptr) {
        return true;
    }
    uint8_t marker[CSerialLine::kMarkerMax];
    const platform::ResyncOutcome outcome = m_line->Prove(MarkerOf(*m_line, marker));
    if (outcome.result == platform::ResyncResult::InStep) {
        if (outcome.dropped > 0) {
            LogResync(outcome.dropped);
        }
        m_result = 0;
        return true;
    }
    m_result = outcome.result == platform::ResyncResult::NoMarker ? reader::kResultOutOfStep : kResultNoReply;
    LogError(m_result);
    return false;
}

CSerialLine::StepMarks CReader::LineMarks() const {
    return m_line != nullptr ? m_line->Marks() : CSerialLine::StepMarks{};
}

void CReader::SettleReply(size_t replyLength, size_t received, size_t behind) {
    m_replyLength = replyLength;
    if (replyLength > 0) {
        if (m_line != nullptr && !m_line->ReplyTaken(behind)) {
            // More input right behind the reply: it may have answered an earlier request.
            m_replyLength = 0;
            m_result = reader::kResultBadReply;
            LogError(m_result);
            return;
        }
        m_result = static_cast<int32_t>(replyLength);
    } else if (received > 0) {
        if (m_line != nullptr) {
            m_line->ReplyGarbled();
        }
        m_result = reader::kResultBadReply;
        LogError(m_result);
    } else {
        if (m_line != nullptr) {
            m_line->ReplyMissed();
        }
        m_result = kResultNoReply;
    }
}

void CReader::NothingSent(int32_t result) {
    m_replyLength = 0;
    m_result = result;
}

void CReader::ReplyRefused() {
    if (m_line != nullptr) {
        m_line->Doubt().Raise();
    }
}

void CReader::RejectReply() {
    m_result = reader::kResultBadReply;
    if (m_line != nullptr) {
        m_line->ReplyRejected();
    }
    LogError(m_result);
}
