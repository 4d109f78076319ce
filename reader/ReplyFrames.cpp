#include "ReplyFrames.h"

#include <algorithm>
#include <string_view>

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
                m_end = end + 1;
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

namespace {

// Whether `text` occurs in `bytes`.
bool Holds(std::span<const uint8_t> bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

} // namespace

ScemtecCut CutFirstScemtecReply(std::span<const uint8_t> received) {
    for (size_t i = 1; i + 1 < received.size(); ++i) {
        if (received[i] != kEtx) {
            continue;
        }
        ScemtecCut cut{FindScemtecReply(received.first(i + 2)), i + 2};
        for (size_t at = 0; at + 1 < cut.reply.start; ++at) {
            if ((received[at] == kAck || received[at] == kNak) && received[at + 1] == kStx) {
                cut.reply = {};
                break;
            }
        }
        return cut;
    }
    return {};
}

ReplyCut FirstScemtecReply(std::span<const uint8_t> received, std::span<const uint8_t>) {
    // What a resynchronisation drops up to the marker's reply may be anything, a reply cut off included, so
    // here a reply is found behind whatever came before it.
    const size_t end = CutFirstScemtecReply(received).end;
    if (end == 0) {
        return {};
    }
    const auto cut = received.first(end);
    const ReplySpan reply = FindScemtecReply(cut);
    return {end, reply.length > 0 && Holds(cut.subspan(reply.start), "SIHX")};
}

ReplyCut FirstMetratecReply(std::span<const uint8_t> received, std::span<const uint8_t>) {
    const auto cr = std::find(received.begin(), received.end(), kCr);
    if (cr == received.end()) {
        return {};
    }
    const auto line = received.first(static_cast<size_t>(cr - received.begin()) + 1);
    return {line.size(), Holds(line, "DESKID_UHF")};
}

ReplyCut FirstHartingReply(std::span<const uint8_t> received, std::span<const uint8_t> marker) {
    // The marker request is FF FF FD, reader address, PC address, 02, checksum, FE.
    constexpr size_t kReaderAt = 3;
    constexpr size_t kPcAt = 4;
    if (marker.size() <= kPcAt) {
        return {};
    }
    BusReplyScanner scanner({marker[kPcAt], marker[kReaderAt], tarnet::kCmdVersion});
    for (size_t end = 0; end < received.size(); ++end) {
        if (received[end] != tarnet::kEndByte) {
            continue;
        }
        // Any checked frame ending here ends the first reply; the scanner says whether it is the marker's.
        if (scanner.Scan(received.first(end + 1))) {
            return {end + 1, true};
        }
        if (scanner.SawOtherFrame()) {
            return {end + 1, false};
        }
    }
    return {};
}

bool IsWholeMetratecLine(std::span<const uint8_t> received) {
    return !received.empty() && received.back() == kCr &&
           std::find(received.begin(), received.end(), kCr) == received.end() - 1;
}

} // namespace reader
