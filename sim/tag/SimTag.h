// A simulated batteryless temperature-sensor tag (EPC Gen2), as the simulated readers and stand-in vendor
// libraries see it: four word-addressed banks, TID configuration and command words, a calibration word and a
// measurement log that the start/stop command cycle fills at a temperature that the simulation sets. The
// reader's field powers it: a log that the field does not power to its stop is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sim {

enum TagBank { BankReserved = 0, BankEpc = 1, BankTid = 2, BankUser = 3 };

// Mask designer ID that the simulated tag reports in TID words 0 and 1.
constexpr int kSimTagMid = 0x3A7;

struct TagOptions {
    double temperatureC = 23.5;    // temperature at the start of the simulation
    double driftPerMinute = 0.0;   // slow drift, so that repeated measurements differ
    uint16_t calibration = 0x2D32; // TID word 3: offset 45 degC, slope 0.50 degC per LSB
    std::vector<uint16_t> epc = {0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, 0x0A51}; // 6 EPC words
    // USER words made of the bytes that frame formats reserve (0xF8, 0xFB, 0xFD, 0xFE, 0xFF), every pair of
    // them in turn, instead of the plain pattern 0x5500 + word address.
    bool specialBytes = false;
};

// The USER word at `address` when TagOptions::specialBytes is set.
uint16_t SpecialBytesWord(int address);

// What a write to a faulty word does.
enum class WriteFault {
    None,
    Refused, // the tag refuses the write (a locked word): the reader gets the tag's error
    // The write is acknowledged and the word keeps its old value, as when the acknowledgement a reader passes
    // on was not this write's: only reading the word back shows it.
    Unkept,
};

// One start/stop cycle of the log, as the tag went through it: what a measurement row can be compared with.
struct LogCycle {
    enum class End {
        Running,   // logging still
        Stopped,   // the stop command ended it
        Restarted, // another start command began a new log before a stop
        PowerLost, // the field went off while it logged: nothing was kept
    };
    End end = End::Running;
    // The raw samples the tag logged in the cycle, in order (kept when the stop command ended it).
    std::vector<uint8_t> samples;
    // RESERVED word 9 as the stop left it: the cycle's first two samples.
    uint16_t measurementWord = 0;
};

class SimTag {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kReservedWords = 487;
    static constexpr int kEpcWords = 8; // CRC, PC, six EPC words
    static constexpr int kTidWords = 16;
    static constexpr int kUserWords = 477;
    static constexpr uint16_t kCmdStart = 0x1000;
    static constexpr uint16_t kCmdStop = 0x2000;

    explicit SimTag(TagOptions options = {});

    // Words of a bank. False, with nothing read or written, when the tag is absent or the range leaves the
    // bank.
    bool ReadWords(int bank, int first, int count, std::vector<uint16_t>& out);
    bool WriteWord(int bank, int address, uint16_t value);

    // What an inventory reports: the PC word followed by the EPC words it announces.
    std::vector<uint16_t> PcAndEpc() const;
    std::vector<uint8_t> EpcBytes() const; // EPC words only, big-endian
    std::vector<uint8_t> TidBytes() const; // TID words 0..15, big-endian

    bool Present() const;
    void SetPresent(bool present);
    double TemperatureNow() const;
    void SetTemperature(double celsius, double driftPerMinute = 0.0);
    void SetCalibration(uint16_t word);
    void SetEpc(const std::vector<uint16_t>& epcWords);
    uint16_t Word(int bank, int address) const;

    // Raw 8-bit sample that the tag's sensor gives for a temperature under its calibration.
    static uint8_t RawSample(double celsius, uint16_t calibration);
    // The temperature that a raw sample stands for under a calibration; samples 1..255 bound what the tag
    // can report.
    static double SampleTemperature(uint8_t raw, uint16_t calibration);

    // Replaces the clock (tests that want measurement timing without waiting).
    void SetClock(std::function<Clock::time_point()> now);

    // Faults, as a damaged or locked tag shows them: writes to one word fail, or every read of a bank fails.
    // `fail` refuses the writes (WriteFault::Refused).
    void SetWriteFault(int bank, int address, bool fail);
    void SetWriteFault(int bank, int address, WriteFault fault);
    void SetReadFault(int bank, bool fail);

    // A command that the tag acknowledges and does not carry out, as in a field too weak for it to act on the
    // command it received.
    void SetIgnoredCommand(uint16_t command, bool ignored);
    // Every word written into the command word (TID word 14) that reached the tag, taken or not (the latest
    // few thousand of a long run), in order.
    std::vector<uint16_t> CommandWords() const;

    // The reader's field. A batteryless tag loses a log that is running when the field goes off: logging is
    // no longer active and no sample is kept. The tag starts powered, as readers that do not switch their
    // field keep it.
    void SetFieldPower(bool on);
    bool FieldPowered() const;

    // Every start/stop cycle since the tag was made (the latest few hundred of a long run), in order.
    std::vector<LogCycle> LogCycles() const;

    static int BankSize(int bank);

private:
    std::vector<uint16_t>& BankOf(int bank);
    const std::vector<uint16_t>& BankOf(int bank) const;
    double TemperatureAt(Clock::time_point t) const;
    void RefreshEpcCrc();
    void StartLog();
    void StopLog();
    void LoseLog();

    mutable std::mutex m_mutex;
    std::vector<uint16_t> m_reserved, m_epc, m_tid, m_user;
    bool m_present = true;
    std::map<std::pair<int, int>, WriteFault> m_writeFaults;
    std::set<uint16_t> m_ignoredCommands;
    std::vector<uint16_t> m_commandWords;
    bool m_readFaults[4] = {false, false, false, false};
    double m_temperature;
    double m_drift;
    Clock::time_point m_temperatureSetAt;
    Clock::time_point m_logStartedAt;
    bool m_powered = true;
    std::vector<LogCycle> m_cycles;
    std::function<Clock::time_point()> m_now;
};

// CRC-16 of EPC Gen2 (polynomial 0x1021, preset 0xFFFF, result inverted) over big-endian words.
uint16_t Gen2Crc16(const std::vector<uint16_t>& words);

} // namespace sim
