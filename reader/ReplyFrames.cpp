#include "ReplyFrames.h"

#include <algorithm>

#include "CommandCodes.h"

namespace reader {

namespace {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;
// Start byte, both addresses, command, status, checksum and end byte.
constexpr size_t kShortestBusFrame = 8;

} // namespace

bool ReplyCodeAnswers(uint8_t request, uint8_t reply) {
    switch (request) {
    case tarnet::kCmdReset:
        return true;
    case tarnet::kCmdReadBlock:
        return reply == request || reply == tarnet::kCmdLongMessage;
    case tarnet::kCmdTrigger:
        return reply == request || reply == tarnet::kCmdLongMessage || reply == tarnet::kCmdStatusMessage;
    default:
        return reply == request;
    }
}

bool BusReplyScanner::Scan(std::span<const uint8_t> received) {
    for (size_t end = m_scanned; end < received.size() && !m_found; ++end) {
        if (received[end] == tarnet::kEndByte && TryFrameEndingAt(received, end)) {
            m_found = true;
        }
    }
    m_scanned = std::max(m_scanned, received.size());
    return m_found;
}

bool BusReplyScanner::TryFrameEndingAt(std::span<const uint8_t> received, size_t end) {
    for (size_t start = m_from; start + kShortestBusFrame <= end + 1; ++start) {
        if (!tarnet::IsStartByte(received[start])) {
            continue;
        }
        const auto frame = received.subspan(start, end + 1 - start);
        for (const tarnet::Stuffing form : {tarnet::Stuffing::Off, tarnet::Stuffing::On}) {
            tarnet::DecodedReply decoded = tarnet::DecodeFrame(frame, {0, false, form});
            if (decoded.status != tarnet::DecodeStatus::Ok || decoded.reply.size() < 5) {
                continue;
            }
            if (Answers(decoded.reply)) {
                m_reply = std::move(decoded.reply);
                return true;
            }
            // A whole frame meant for something else: the reply can only start after it.
            m_sawOther = true;
            m_from = end + 1;
            return false;
        }
    }
    return false;
}

bool BusReplyScanner::Answers(const tarnet::Bytes& reply) const {
    return reply[1] == m_match.pcAddress &&
           (m_match.readerAddress == 0x00 || reply[2] == m_match.readerAddress) &&
           ReplyCodeAnswers(m_match.requestCommand, reply[3]);
}

ReplySpan FindScemtecReply(std::span<const uint8_t> received) {
    const size_t size = received.size();
    if (size < 4 || received[size - 2] != kEtx) {
        return {};
    }
    for (size_t start = 0; start + 4 <= size; ++start) {
        if ((received[start] != kAck && received[start] != kNak) || received[start + 1] != kStx) {
            continue;
        }
        uint8_t bcc = 0;
        for (size_t i = start + 1; i + 1 < size; ++i) {
            bcc ^= received[i];
        }
        if (bcc == received[size - 1]) {
            return {start, size - start};
        }
    }
    return {};
}

bool IsWholeMetratecLine(std::span<const uint8_t> received) {
    return !received.empty() && received.back() == kCr &&
           std::find(received.begin(), received.end(), kCr) == received.end() - 1;
}

} // namespace reader
