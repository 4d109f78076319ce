// The sensor tag as the tool sees it: the word images of its four banks, the fields decoded from its TID bank
// (identification, status, calibration, configuration, command status) and the words that configure and
// command it. Pure data and arithmetic; the workflows fill the images through the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class CTagImage {
public:
    // Bank numbers as the tag and the reader object number them.
    static constexpr int BANK_RESERVED = 0;
    static constexpr int BANK_EPC = 1;
    static constexpr int BANK_TID = 2;
    static constexpr int BANK_USER = 3;

    // Entries of the word images (word addresses 0 .. size - 1).
    static constexpr int EPC_WORD_COUNT = 8;
    static constexpr int TID_WORD_COUNT = 16;
    static constexpr int USER_WORD_COUNT = 477;
    static constexpr int RESERVED_WORD_COUNT = 487;

    // TID words of the tag's state: the status word (log flags and counter), the calibration word and the
    // status of the last command.
    static constexpr int TID_WORD_STATUS = 2;
    static constexpr int TID_WORD_CALIBRATION = 3;
    static constexpr int TID_WORD_COMMAND_STATUS = 15;
    // Status word bits: logging active (bit 14) and the log counter (bits 8..0).
    static constexpr uint32_t STATUS_LOGGING_ACTIVE = 0x4000;
    static constexpr uint32_t STATUS_LOG_COUNTER = 0x01FF;

    // TID words that configure and command the tag.
    static constexpr int TID_WORD_LOG_SIZE = 10;
    static constexpr int TID_WORD_STARTUP_TIME = 11;
    static constexpr int TID_WORD_LOG_INTERVAL = 12;
    static constexpr int TID_WORD_COMMAND = 14;

    // RESERVED words: the log starts at word 9, which also holds the two samples of the last measurement.
    static constexpr int RESERVED_FIRST_READ_WORD = 8;
    static constexpr int RESERVED_MEASUREMENT_WORD = 9;
    static constexpr int RESERVED_MEASUREMENT_READ_COUNT = 3; // words 8 .. 10
    static constexpr int RESERVED_LAST_WORD = RESERVED_WORD_COUNT - 1;

    static constexpr uint16_t TAG_CMD_START = 0x1000;
    static constexpr uint16_t TAG_CMD_STOP = 0x2000;

    // Configuration written by "Configure Tag": log size 10 words in mode 0, start at once, no log interval.
    static constexpr int CONFIG_LOG_MODE = 0;
    static constexpr int CONFIG_LOG_SIZE = 10;
    static constexpr uint16_t CONFIG_LOG_SIZE_WORD = (CONFIG_LOG_MODE << 12) + CONFIG_LOG_SIZE;
    static constexpr uint16_t CONFIG_STARTUP_TIME_WORD = 0x0000;
    static constexpr uint16_t CONFIG_LOG_INTERVAL_WORD = 0x0000;

    // Mask designer ID of the tag's maker; the report names the maker when the tag reports it.
    static constexpr int MAKER_MID = 0x3A7;

    // Size of the EPC and TID text buffers that the reader object writes into.
    static constexpr size_t TEXT_BUFFER_SIZE = 2048;

    CTagImage();
    virtual ~CTagImage() = default;

    // Sets every field of the TID decode from m_tidWords; touches no tag.
    void DecodeTid();
    // Degrees Celsius of one 8-bit raw sample under the decoded calibration.
    double RawToCelsius(uint8_t raw) const;
    // Zeroes all four word images.
    void ClearWords();

    // EPC length code (EPC word 1 bits 13..11) and the number of EPC words that the report shows for it.
    static int EpcLengthCode(uint32_t pcWord);
    static int EpcWordsShown(int lengthCode);

    // Temperature of the last measurement from the two raw samples of RESERVED word 9, in degrees Celsius:
    // their average, or the one sample when the other slot is empty (raw 0); empty when both slots are.
    std::optional<double> MeasurementTemperature() const;

    // Tag image: entry i holds word i of its bank in its low 16 bits.
    uint32_t m_epcWords[EPC_WORD_COUNT];
    uint32_t m_tidWords[TID_WORD_COUNT];
    uint32_t m_userWords[USER_WORD_COUNT];
    uint32_t m_reservedWords[RESERVED_WORD_COUNT];

    // EPC and TID as hex text, written by the reader object and replaced by the report.
    char m_epcText[TEXT_BUFFER_SIZE];
    char m_tidText[TEXT_BUFFER_SIZE];

    // Decoded from the TID bank by DecodeTid.
    int m_logSize = 0;
    int m_userWordCount = USER_WORD_COUNT;
    int m_reservedWordCount = 10;
    int m_tagAci = 0;
    int m_tagMid = 0;
    int m_tagVersionMajor = 0;
    int m_tagVersionMinor = 0;
    int m_tagRevision = 0;
    bool m_logStarted = false;
    bool m_memoryOverflow = false;
    bool m_loggingActive = false;
    bool m_outbandMode = false;
    bool m_alarmOverflow = false;
    bool m_batteryError = false;
    int m_logCounter = 0;
    unsigned m_startupTime = 0;
    unsigned m_logInterval = 0;
    int m_slopeRaw = 0;
    int m_offsetRaw = 0;
    double m_tempSlope = 1.0;
    double m_tempOffset = 0.0;
    int m_cmdStatus = 0;

    // Decoded from EPC word 1 by the report.
    int m_epcLengthCode = 0;
};
