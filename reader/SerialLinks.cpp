// Serial links of the SCEMTEC, HARTING and METRATEC backends: open, close, framing and the exchanges.
#include "SerialLinks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CReader.h"
#include "FrameCodec.h"
#include "QuietLine.h"
#include "ReaderText.h"
#include "ReplyFrames.h"
#include "wxSerialPort.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;
// Longest command text of one frame or line; far above every command the readers know.
constexpr size_t kCommandMax = 256;
constexpr SerialLinkRow kScemtecLink{230400, 5, CReader::kScemtecReplyMax, "SIH900 power off\n"};
constexpr SerialLinkRow kHartingLink{115200, 0, CReader::kHartingReplyMax, "RF800 power off\n"};
constexpr SerialLinkRow kMetratecLink{460800, 50, CReader::kMetratecReplyMax, "DeskID power off\n"};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads into `buffer` until `complete(received)` finds a whole reply in what has arrived (asked after every
// read that brings bytes), `max` bytes have arrived, the port fails or `timeoutMs` runs out.
template <typename Complete>
size_t ReadReply(wxIOBase& port, uint8_t* buffer, size_t max, int timeoutMs, Complete&& complete) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t received = 0;
    while (std::chrono::steady_clock::now() < deadline && received < max) {
        const int n = port.Read(reinterpret_cast<char*>(buffer + received), max - received);
        if (n < 0) {
            break;
        }
        if (n == 0) {
            Sleep(1);
            continue;
        }
        received += static_cast<size_t>(n);
        if (complete(received)) {
            break;
        }
    }
    return received;
}

// Drops stale input before a request as the backlog says: what is waiting, or, when a late reply may still
// come, everything until the line has been quiet for the read time-out. The wait for quiet is bounded by the
// read time-out, a reply of the link's maximal length at its line rate and 300 ms; false when input was still
// coming then.
bool ClearLine(wxIOBase& port, const SerialLinkRow& link, platform::LineBacklog backlog) {
    const bool lateReply = backlog == platform::LineBacklog::LateReply;
    const int quietMs = lateReply ? CReader::kReadTimeoutMs : 0;
    const int boundMs =
        lateReply ? platform::LateReplyBoundMs(quietMs, link.replyMax, link.baud, platform::kBusyLineLimitMs)
                  : platform::kBusyLineLimitMs;
    char scratch[256];
    const auto readSome = [&](int waitMs) -> long {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const int n = port.Read(scratch, sizeof scratch);
            if (n != 0 || std::chrono::steady_clock::now() >= deadline) {
                return n;
            }
            Sleep(1);
        }
    };
    return platform::DropUntilQuiet(readSome, quietMs, boundMs) == platform::QuietResult::Quiet;
}

} // namespace

size_t ReadUntilTerminator(wxIOBase& port, uint8_t* buffer, size_t max, int timeoutMs, uint8_t terminator,
                           size_t distance) {
    return ReadReply(port, buffer, max, timeoutMs, [&](size_t received) {
        return received >= distance && buffer[received - distance] == terminator;
    });
}

int32_t CReader::OpenSerialLink(wxSerialPort*& port, int number, int baud, const char* powerOffText) {
    CloseSerialLink(port);
    char name[32];
    std::snprintf(name, sizeof(name), "com%d", number);
    port = new wxSerialPort;
    wxSerialPort_DCS line;
    line.baud = baud;
    const int result = port->Open(name, &line);
    if (result >= 0) {
        m_lineBacklog = platform::LineBacklog::Unknown;
        return result;
    }
    if (result == -2) {
        Log("%s", powerOffText);
    }
    delete port;
    port = nullptr;
    return result;
}

void CReader::CloseSerialLink(wxSerialPort*& port) {
    if (port != nullptr) {
        port->Close();
        delete port;
        port = nullptr;
    }
}

int32_t CReader::OpenScemtec(int port) {
    return OpenSerialLink(m_scemtecPort, port, kScemtecLink.baud, kScemtecLink.powerOffText);
}

int32_t CReader::OpenHarting(int port) {
    return OpenSerialLink(m_hartingPort, port, kHartingLink.baud, kHartingLink.powerOffText);
}

int32_t CReader::OpenMetratec(int port) {
    return OpenSerialLink(m_metratecPort, port, kMetratecLink.baud, kMetratecLink.powerOffText);
}

void CReader::CloseScemtec() {
    CloseSerialLink(m_scemtecPort);
}

void CReader::CloseHarting() {
    CloseSerialLink(m_hartingPort);
}

void CReader::CloseMetratec() {
    CloseSerialLink(m_metratecPort);
}

bool CReader::ReplyByteIs(size_t position, uint8_t value) const {
    return position < m_replyLength && m_buffer[position] == value;
}

bool CReader::ReplyStartsWith(const char* text) const {
    const size_t length = std::strlen(text);
    return length <= m_replyLength && std::memcmp(m_buffer, text, length) == 0;
}

bool CReader::SendRequest(wxSerialPort* port, const SerialLinkRow& link, const uint8_t* request,
                          size_t length) {
    m_replyLength = 0;
    if (port == nullptr) {
        m_result = kResultNoReply;
        return false;
    }
    if (!ClearLine(*port, link, m_lineBacklog)) {
        m_result = reader::kResultLineBusy;
        LogError(m_result);
        return false;
    }
    // Until a checked reply is in, the reply to this request may still be on its way.
    m_lineBacklog = platform::LineBacklog::LateReply;
    if (port->Writev(reinterpret_cast<const char*>(request), length, kWriteTimeoutMs) < 0) {
        m_result = kResultNoReply;
        return false;
    }
    if (link.pauseMs > 0) {
        Sleep(link.pauseMs);
    }
    return true;
}

void CReader::SettleReply(size_t replyLength, size_t received) {
    m_replyLength = replyLength;
    if (replyLength > 0) {
        m_lineBacklog = platform::LineBacklog::Clean;
        m_result = static_cast<int32_t>(replyLength);
    } else if (received > 0) {
        m_result = reader::kResultBadReply;
        LogError(m_result);
    } else {
        m_result = kResultNoReply;
    }
}

void CReader::RejectReply() {
    m_result = reader::kResultBadReply;
    m_lineBacklog = platform::LineBacklog::LateReply;
    LogError(m_result);
}

int32_t CReader::ScemtecExchange(const char* command, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kCommandMax);
    m_buffer[0] = kStx;
    std::memcpy(m_buffer + 1, command, count);
    m_buffer[1 + count] = kEtx;
    m_buffer[2 + count] = reader::ScemtecBcc(m_buffer + 1, count);
    m_length = static_cast<int32_t>(count + 3);

    // The readable form is built in the upper half of m_buffer, clear of the frame and the reply.
    char* readable = reinterpret_cast<char*>(m_buffer + kScemtecReplyMax);
    const size_t readableSize = kBufferSize - kScemtecReplyMax;
    {
        reader::TextWriter out(readable, readableSize);
        reader::AppendScemtecReadable(out, m_buffer, static_cast<size_t>(m_length));
    }
    Log("TX >> %s\n", readable);

    size_t received = 0;
    const bool sent = SendRequest(m_scemtecPort, kScemtecLink, m_buffer, static_cast<size_t>(m_length));
    if (sent) {
        received = ReadUntilTerminator(*m_scemtecPort, m_buffer, kScemtecReplyMax, kReadTimeoutMs, kEtx, 2);
    }
    {
        reader::TextWriter out(readable, readableSize);
        reader::AppendScemtecReadable(out, m_buffer, received);
    }
    Log("Rx << %s\n", readable);
    if (sent) {
        // The operations read the reply from its first byte on, whatever came before it.
        const reader::ReplySpan reply = reader::FindScemtecReply({m_buffer, received});
        std::memmove(m_buffer, m_buffer + reply.start, reply.length);
        SettleReply(reply.length, received);
    }
    return static_cast<int32_t>(m_replyLength);
}

int32_t CReader::HartingExchange(const uint8_t* body, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kCommandMax);
    uint8_t frame[kCommandMax + 8];
    size_t n = 0;
    frame[n++] = 0xFF;
    frame[n++] = 0xFF;
    frame[n++] = 0xFD;
    frame[n++] = static_cast<uint8_t>(m_deviceAddress);
    frame[n++] = static_cast<uint8_t>(m_pcAddress);
    std::memcpy(frame + n, body, count);
    n += count;

    tarnet::Crc16Value crc;
    for (size_t i = 2; i < n; ++i) {
        crc = tarnet::Crc16Update(crc, frame[i]);
    }
    m_crcLow = crc.lo;
    m_crcHigh = crc.hi;
    frame[n++] = m_crcLow;
    frame[n++] = m_crcHigh;
    frame[n++] = 0xFE;
    LogBytes("", frame, n, "<%02X>", "\n");

    if (!SendRequest(m_hartingPort, kHartingLink, frame, n)) {
        return 0;
    }
    reader::BusReplyScanner scanner({static_cast<uint8_t>(m_pcAddress), static_cast<uint8_t>(m_deviceAddress),
                                     count > 0 ? body[0] : uint8_t{0}});
    const size_t received =
        ReadReply(*m_hartingPort, m_buffer, kHartingReplyMax, kReadTimeoutMs, [&](size_t got) {
            return scanner.Scan({m_buffer, got});
        });
    if (received > 0) {
        LogBytes("", m_buffer, received, "<%02X>", "\n");
    }
    size_t replyLength = 0;
    if (scanner.Found()) {
        // The operations read the reply at fixed positions: two preamble bytes, then the frame in the form
        // whose checksum held, with its checksum and end byte.
        const tarnet::Bytes& reply = scanner.Reply();
        const tarnet::Crc16Value check = tarnet::Crc16(reply);
        m_buffer[replyLength++] = 0xFF;
        m_buffer[replyLength++] = 0xFF;
        std::memcpy(m_buffer + replyLength, reply.data(), reply.size());
        replyLength += reply.size();
        m_buffer[replyLength++] = check.lo;
        m_buffer[replyLength++] = check.hi;
        m_buffer[replyLength++] = 0xFE;
    }
    SettleReply(replyLength, received);
    return static_cast<int32_t>(m_replyLength);
}

int32_t CReader::MetratecExchange(const char* command, int length) {
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), kCommandMax);
    uint8_t line[kCommandMax + 1];
    std::memcpy(line, command, count);
    line[count] = kCr;
    {
        reader::TextWriter out(m_text, sizeof(m_text));
        out.Add("Tx> ");
        reader::AppendCrShown(out, line, count + 1);
        out.Add("\n");
        EmitText();
    }

    if (!SendRequest(m_metratecPort, kMetratecLink, line, count + 1)) {
        return 0;
    }
    const size_t received =
        ReadUntilTerminator(*m_metratecPort, m_buffer, kMetratecReplyMax, kReadTimeoutMs, kCr, 1);
    if (received > 0) {
        reader::TextWriter out(m_text, sizeof(m_text));
        out.Add("Rx> ");
        reader::AppendCrShown(out, m_buffer, received);
        out.Add("\n");
        EmitText();
    }
    SettleReply(reader::IsWholeMetratecLine({m_buffer, received}) ? received : 0, received);
    if (m_replyLength > 0 && reader::IsMetratecErrorReply(m_buffer, m_replyLength)) {
        m_result = kResultErrorReply;
    }
    return m_result == kResultErrorReply ? m_result : static_cast<int32_t>(m_replyLength);
}
