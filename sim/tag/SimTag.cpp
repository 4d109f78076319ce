#include "SimTag.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr uint16_t kStatusLogStarted = 0x8000;
constexpr uint16_t kStatusLoggingActive = 0x4000;
constexpr uint16_t kStatusMemoryOverflow = 0x2000;
constexpr uint16_t kStatusOutband = 0x0200;
constexpr uint16_t kCounterMask = 0x01FF;
constexpr int kFirstLogWord = 9;
constexpr uint16_t kCmdStatusDone = 0x1000;
constexpr uint16_t kCmdStatusUnknown = 0xF000;
constexpr size_t kKeptCycles = 500;
constexpr size_t kKeptCommandWords = 5000;
} // namespace

uint16_t Gen2Crc16(const std::vector<uint16_t>& words) {
    uint16_t crc = 0xFFFF;
    for (uint16_t w : words) {
        for (int shift = 8; shift >= 0; shift -= 8) {
            crc ^= static_cast<uint16_t>(((w >> shift) & 0xFF) << 8);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(crc << 1);
            }
        }
    }
    return static_cast<uint16_t>(~crc);
}

uint16_t SpecialBytesWord(int address) {
    static constexpr uint8_t kReserved[] = {0xF8, 0xFB, 0xFD, 0xFE, 0xFF};
    constexpr int n = sizeof kReserved;
    const int pair = address % (n * n);
    return static_cast<uint16_t>(kReserved[pair / n] << 8 | kReserved[pair % n]);
}

int SimTag::BankSize(int bank) {
    switch (bank) {
    case BankReserved:
        return kReservedWords;
    case BankEpc:
        return kEpcWords;
    case BankTid:
        return kTidWords;
    case BankUser:
        return kUserWords;
    default:
        return 0;
    }
}

SimTag::SimTag(TagOptions options)
    : m_reserved(kReservedWords, 0), m_epc(kEpcWords, 0), m_tid(kTidWords, 0), m_user(kUserWords, 0),
      m_temperature(options.temperatureC), m_drift(options.driftPerMinute),
      m_now([] { return Clock::now(); }) {
    m_temperatureSetAt = m_now();
    // ACI 0xE2, MID kSimTagMid, version 1.1, revision 2.
    m_tid[0] = static_cast<uint16_t>(0xE200 | ((kSimTagMid >> 4) & 0xFF));
    m_tid[1] = static_cast<uint16_t>(((kSimTagMid & 0xF) << 12) | 0x0112);
    m_tid[3] = options.calibration;
    m_tid[4] = 0x0001; // serial number words, not interpreted by the tool
    m_tid[5] = 0x2A6C;
    m_tid[10] = 0x000A;
    // Password words at the start of the RESERVED bank and a recognisable USER pattern.
    for (int i = 0; i < kUserWords; ++i) {
        m_user[static_cast<size_t>(i)] =
            options.specialBytes ? SpecialBytesWord(i) : static_cast<uint16_t>(0x5500 + (i & 0xFF));
    }
    m_epc[1] = 0;
    SetEpc(options.epc);
}

std::vector<uint16_t>& SimTag::BankOf(int bank) {
    return const_cast<std::vector<uint16_t>&>(static_cast<const SimTag*>(this)->BankOf(bank));
}

const std::vector<uint16_t>& SimTag::BankOf(int bank) const {
    switch (bank) {
    case BankReserved:
        return m_reserved;
    case BankEpc:
        return m_epc;
    case BankTid:
        return m_tid;
    default:
        return m_user;
    }
}

bool SimTag::ReadWords(int bank, int first, int count, std::vector<uint16_t>& out) {
    std::lock_guard lock(m_mutex);
    if (!m_present || bank < 0 || bank > 3 || first < 0 || count < 0 || first + count > BankSize(bank) ||
        m_readFaults[bank]) {
        return false;
    }
    const auto& words = BankOf(bank);
    out.assign(words.begin() + first, words.begin() + first + count);
    return true;
}

bool SimTag::WriteWord(int bank, int address, uint16_t value) {
    std::lock_guard lock(m_mutex);
    if (!m_present || bank < 0 || bank > 3 || address < 0 || address >= BankSize(bank)) {
        return false;
    }
    const bool command = bank == BankTid && address == 14;
    if (command) {
        if (m_commandWords.size() >= kKeptCommandWords) {
            m_commandWords.erase(m_commandWords.begin());
        }
        m_commandWords.push_back(value);
    }
    const auto fault = m_writeFaults.find({bank, address});
    if (fault != m_writeFaults.end()) {
        return fault->second == WriteFault::Unkept;
    }
    if (bank == BankTid && address < 3) {
        return false; // identification and status words are read-only
    }
    if (command && m_ignoredCommands.count(value) != 0) {
        return true;
    }
    BankOf(bank)[static_cast<size_t>(address)] = value;
    if (command) {
        if (value == kCmdStart) {
            StartLog();
        } else if (value == kCmdStop) {
            StopLog();
        } else {
            m_tid[15] = kCmdStatusUnknown;
        }
    }
    if (bank == BankEpc && address >= 1) {
        RefreshEpcCrc();
    }
    return true;
}

void SimTag::StartLog() {
    m_logStartedAt = m_now();
    if (!m_cycles.empty() && m_cycles.back().end == LogCycle::End::Running) {
        m_cycles.back().end = LogCycle::End::Restarted;
    }
    if (m_cycles.size() >= kKeptCycles) {
        m_cycles.erase(m_cycles.begin());
    }
    m_cycles.emplace_back();
    m_tid[2] = static_cast<uint16_t>((m_tid[2] & kStatusOutband) | kStatusLogStarted | kStatusLoggingActive);
    m_tid[15] = kCmdStatusDone;
}

// The tag samples once at the start command and then once a second while the field powers it; in Continuous
// mode two samples share a log word (bits 7..0 first), in Outband mode each word holds one.
void SimTag::StopLog() {
    const auto now = m_now();
    if (!(m_tid[2] & kStatusLoggingActive)) {
        m_tid[15] = kCmdStatusDone;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - m_logStartedAt).count();
    const int taken = std::max(2, 1 + static_cast<int>(std::floor(std::max(0.0, seconds))));
    const bool outband = m_tid[2] & kStatusOutband;
    const int logSize = std::min(m_tid[10] & 0x0FFF, kReservedWords - kFirstLogWord);
    const int perWord = outband ? 1 : 2;
    const bool overflow = (taken + perWord - 1) / perWord > logSize;
    const int samples = std::min(taken, logSize * perWord);
    std::vector<uint8_t> raw;
    for (int index = 0; index < samples; ++index) {
        raw.push_back(RawSample(TemperatureAt(m_logStartedAt + std::chrono::seconds(index)), m_tid[3]));
    }
    const int words = (samples + perWord - 1) / perWord;
    for (int w = 0; w < words; ++w) {
        uint16_t word = 0;
        for (int s = 0; s < perWord && w * perWord + s < samples; ++s) {
            word |= static_cast<uint16_t>(raw[static_cast<size_t>(w * perWord + s)] << (8 * s));
        }
        m_reserved[static_cast<size_t>(kFirstLogWord + w)] = word;
    }
    uint16_t status = static_cast<uint16_t>((m_tid[2] & kStatusOutband) | kStatusLogStarted);
    if (overflow) {
        status |= kStatusMemoryOverflow;
    }
    m_tid[2] = static_cast<uint16_t>(status | (words & kCounterMask));
    m_tid[15] = kCmdStatusDone;
    if (!m_cycles.empty() && m_cycles.back().end == LogCycle::End::Running) {
        LogCycle& cycle = m_cycles.back();
        cycle.end = LogCycle::End::Stopped;
        cycle.samples = std::move(raw);
        cycle.measurementWord = m_reserved[kFirstLogWord];
    }
}

// A batteryless tag keeps nothing of a log whose power failed: it comes back with no log running and no
// sample counted.
void SimTag::LoseLog() {
    if (!(m_tid[2] & kStatusLoggingActive)) {
        return;
    }
    m_tid[2] = static_cast<uint16_t>(m_tid[2] & (kStatusOutband | kStatusLogStarted));
    if (!m_cycles.empty() && m_cycles.back().end == LogCycle::End::Running) {
        m_cycles.back().end = LogCycle::End::PowerLost;
    }
}

namespace {
// Calibration word: offset in degC in the high byte, slope in hundredths of a degC per LSB in the low byte.
double CalibrationSlope(uint16_t calibration) {
    const int slopeRaw = calibration & 0xFF;
    return slopeRaw == 0 ? 1.0 : slopeRaw / 100.0;
}
double CalibrationOffset(uint16_t calibration) {
    return (calibration >> 8) & 0xFF;
}
} // namespace

uint8_t SimTag::RawSample(double celsius, uint16_t calibration) {
    const long raw = std::lround((celsius + CalibrationOffset(calibration)) / CalibrationSlope(calibration));
    return static_cast<uint8_t>(std::clamp(raw, 1L, 255L)); // raw 0 marks an empty slot
}

double SimTag::SampleTemperature(uint8_t raw, uint16_t calibration) {
    return raw * CalibrationSlope(calibration) - CalibrationOffset(calibration);
}

double SimTag::TemperatureAt(Clock::time_point t) const {
    const double minutes = std::chrono::duration<double>(t - m_temperatureSetAt).count() / 60.0;
    return m_temperature + m_drift * minutes;
}

double SimTag::TemperatureNow() const {
    std::lock_guard lock(m_mutex);
    return TemperatureAt(m_now());
}

void SimTag::SetTemperature(double celsius, double driftPerMinute) {
    std::lock_guard lock(m_mutex);
    m_temperature = celsius;
    m_drift = driftPerMinute;
    m_temperatureSetAt = m_now();
}

void SimTag::SetCalibration(uint16_t word) {
    std::lock_guard lock(m_mutex);
    m_tid[3] = word;
}

void SimTag::SetEpc(const std::vector<uint16_t>& epcWords) {
    std::lock_guard lock(m_mutex);
    const size_t n = std::min<size_t>(epcWords.size(), kEpcWords - 2);
    std::fill(m_epc.begin() + 2, m_epc.end(), 0);
    std::copy_n(epcWords.begin(), n, m_epc.begin() + 2);
    m_epc[1] = static_cast<uint16_t>((m_epc[1] & 0x07FF) | (n << 11)); // EPC length in words, bits 15..11
    RefreshEpcCrc();
}

void SimTag::RefreshEpcCrc() {
    const size_t n = std::min<size_t>((m_epc[1] >> 11) & 0x1F, kEpcWords - 2);
    std::vector<uint16_t> covered(m_epc.begin() + 1, m_epc.begin() + 2 + static_cast<long>(n));
    m_epc[0] = Gen2Crc16(covered);
}

std::vector<uint16_t> SimTag::PcAndEpc() const {
    std::lock_guard lock(m_mutex);
    const size_t n = std::min<size_t>((m_epc[1] >> 11) & 0x1F, kEpcWords - 2);
    return {m_epc.begin() + 1, m_epc.begin() + 2 + static_cast<long>(n)};
}

static std::vector<uint8_t> BigEndianBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return bytes;
}

std::vector<uint8_t> SimTag::EpcBytes() const {
    auto words = PcAndEpc();
    words.erase(words.begin());
    return BigEndianBytes(words);
}

std::vector<uint8_t> SimTag::TidBytes() const {
    std::lock_guard lock(m_mutex);
    return BigEndianBytes(m_tid);
}

bool SimTag::Present() const {
    std::lock_guard lock(m_mutex);
    return m_present;
}

void SimTag::SetPresent(bool present) {
    std::lock_guard lock(m_mutex);
    m_present = present;
}

uint16_t SimTag::Word(int bank, int address) const {
    std::lock_guard lock(m_mutex);
    if (bank < 0 || bank > 3 || address < 0 || address >= BankSize(bank)) {
        return 0;
    }
    return BankOf(bank)[static_cast<size_t>(address)];
}

void SimTag::SetClock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(m_mutex);
    m_now = std::move(now);
}

void SimTag::SetWriteFault(int bank, int address, bool fail) {
    SetWriteFault(bank, address, fail ? WriteFault::Refused : WriteFault::None);
}

void SimTag::SetWriteFault(int bank, int address, WriteFault fault) {
    std::lock_guard lock(m_mutex);
    if (fault == WriteFault::None) {
        m_writeFaults.erase({bank, address});
    } else {
        m_writeFaults[{bank, address}] = fault;
    }
}

void SimTag::SetReadFault(int bank, bool fail) {
    std::lock_guard lock(m_mutex);
    if (bank >= 0 && bank <= 3) {
        m_readFaults[bank] = fail;
    }
}

void SimTag::SetIgnoredCommand(uint16_t command, bool ignored) {
    std::lock_guard lock(m_mutex);
    if (ignored) {
        m_ignoredCommands.insert(command);
    } else {
        m_ignoredCommands.erase(command);
    }
}

std::vector<uint16_t> SimTag::CommandWords() const {
    std::lock_guard lock(m_mutex);
    return m_commandWords;
}

void SimTag::SetFieldPower(bool on) {
    std::lock_guard lock(m_mutex);
    m_powered = on;
    if (!on) {
        LoseLog();
    }
}

bool SimTag::FieldPowered() const {
    std::lock_guard lock(m_mutex);
    return m_powered;
}

std::vector<LogCycle> SimTag::LogCycles() const {
    std::lock_guard lock(m_mutex);
    return m_cycles;
}

} // namespace sim
