#include "TagImage.h"

#include <algorithm>
#include <iterator>

CTagImage::CTagImage() {
    ClearWords();
    m_epcText[0] = '\0';
    m_tidText[0] = '\0';
}

void CTagImage::ClearWords() {
    std::fill(std::begin(m_epcWords), std::end(m_epcWords), 0u);
    std::fill(std::begin(m_tidWords), std::end(m_tidWords), 0u);
    std::fill(std::begin(m_userWords), std::end(m_userWords), 0u);
    std::fill(std::begin(m_reservedWords), std::end(m_reservedWords), 0u);
}

void CTagImage::DecodeTid() {
    const uint32_t id0 = m_tidWords[0] & 0xFFFF;
    const uint32_t id1 = m_tidWords[1] & 0xFFFF;
    const uint32_t status = m_tidWords[TID_WORD_STATUS] & 0xFFFF;
    const uint32_t calibration = m_tidWords[TID_WORD_CALIBRATION] & 0xFFFF;

    m_logSize = static_cast<int>(m_tidWords[TID_WORD_LOG_SIZE] & 0x0FFF);
    m_userWordCount = USER_WORD_COUNT - m_logSize;
    m_reservedWordCount = m_logSize + 10 <= RESERVED_LAST_WORD ? m_logSize + 10 : RESERVED_WORD_COUNT;

    m_tagAci = static_cast<int>(id0 >> 8);
    m_tagMid = static_cast<int>(((id0 & 0xFF) << 4) + ((id1 & 0xF000) >> 12));
    m_tagVersionMajor = static_cast<int>((id1 >> 8) & 0xF);
    m_tagVersionMinor = static_cast<int>((id1 >> 4) & 0xF);
    m_tagRevision = static_cast<int>(id1 & 0xF);

    m_logStarted = status & 0x8000;
    m_loggingActive = status & STATUS_LOGGING_ACTIVE;
    m_memoryOverflow = status & 0x2000;
    m_batteryError = status & 0x0800;
    m_alarmOverflow = status & 0x0400;
    m_outbandMode = status & 0x0200;
    m_logCounter = static_cast<int>(status & STATUS_LOG_COUNTER);

    m_startupTime = m_tidWords[TID_WORD_STARTUP_TIME] & 0xFFFF;
    m_logInterval = m_tidWords[TID_WORD_LOG_INTERVAL] & 0xFFFF;

    m_slopeRaw = static_cast<int>(calibration & 0xFF);
    m_offsetRaw = static_cast<int>((calibration >> 8) & 0xFF);
    m_tempSlope = m_slopeRaw == 0 ? 1.0 : m_slopeRaw / 100.0;
    m_tempOffset = static_cast<double>(m_offsetRaw);

    m_cmdStatus = static_cast<int>((m_tidWords[TID_WORD_COMMAND_STATUS] >> 12) & 0xF);
}

double CTagImage::RawToCelsius(uint8_t raw) const {
    return raw * m_tempSlope - m_tempOffset;
}

int CTagImage::EpcLengthCode(uint32_t pcWord) {
    return static_cast<int>((pcWord >> 11) & 0x7);
}

int CTagImage::EpcWordsShown(int lengthCode) {
    return lengthCode >= 1 && lengthCode <= 5 ? lengthCode : 6;
}

std::optional<double> CTagImage::MeasurementTemperature() const {
    const uint32_t word = m_reservedWords[RESERVED_MEASUREMENT_WORD];
    const uint8_t first = word & 0xFF;
    const uint8_t second = (word >> 8) & 0xFF;
    // A raw 0 is an empty sample slot, as in the log.
    if (first == 0 && second == 0) {
        return std::nullopt;
    }
    if (first == 0 || second == 0) {
        return RawToCelsius(first == 0 ? second : first);
    }
    return (RawToCelsius(first) + RawToCelsius(second)) / 2;
}
