// Serial links of the SCEMTEC, HARTING and METRATEC backends: open, close, framing and the exchanges.
#include "SerialLinks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CReader.h"
#include "FrameCodec.h"
#include "ReaderText.h"
#include "wxSerialPort.h"

namespace {

constexpr int kScemtecBaud = 230400;
constexpr int kHartingBaud = 115200;
constexpr int kMetratecBaud = 460800;
constexpr int kScemtecPauseMs = 5;
constexpr int kMetratecPauseMs = 50;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;
// Longest command text of one frame or line; far above every command the readers know.
constexpr size_t kCommandMax = 256;

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

size_t ReadUntilTerminator(wxIOBase& port, uint8_t* buffer, size_t max, int timeoutMs, uint8_t terminator,
                           size_t distance) {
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
        if (received >= distance && buffer[received - distance] == terminator) {
            break;
        }
    }
    return received;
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
    return OpenSerialLink(m_scemtecPort, port, kScemtecBaud, "SIH900 power off\n");
}

int32_t CReader::OpenHarting(int port) {
    return OpenSerialLink(m_hartingPort, port, kHartingBaud, "RF800 power off\n");
}

int32_t CReader::OpenMetratec(int port) {
    return OpenSerialLink(m_metratecPort, port, kMetratecBaud, "DeskID power off\n");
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
    if (m_scemtecPort != nullptr &&
        m_scemtecPort->Writev(reinterpret_cast<const char*>(m_buffer), static_cast<size_t>(m_length),
                              kWriteTimeoutMs) >= 0) {
        Sleep(kScemtecPauseMs);
        received = ReadUntilTerminator(*m_scemtecPort, m_buffer, kScemtecReplyMax, kReadTimeoutMs, kEtx, 2);
    }
    {
        reader::TextWriter out(readable, readableSize);
        reader::AppendScemtecReadable(out, m_buffer, received);
    }
    Log("Rx << %s\n", readable);

    m_replyLength = received;
    m_result = received > 0 ? static_cast<int32_t>(received) : kResultNoReply;
    return static_cast<int32_t>(received);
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

    size_t received = 0;
    if (m_hartingPort != nullptr &&
        m_hartingPort->Writev(reinterpret_cast<const char*>(frame), n, kWriteTimeoutMs) >= 0) {
        received = ReadUntilTerminator(*m_hartingPort, m_buffer, kHartingReplyMax, kReadTimeoutMs, 0xFE, 1);
    }
    if (received > 0) {
        LogBytes("", m_buffer, received, "<%02X>", "\n");
    }
    m_replyLength = received;
    m_result = received > 0 ? static_cast<int32_t>(received) : kResultNoReply;
    return static_cast<int32_t>(received);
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

    size_t received = 0;
    if (m_metratecPort != nullptr &&
        m_metratecPort->Writev(reinterpret_cast<const char*>(line), count + 1, kWriteTimeoutMs) >= 0) {
        Sleep(kMetratecPauseMs);
        received = ReadUntilTerminator(*m_metratecPort, m_buffer, kMetratecReplyMax, kReadTimeoutMs, kCr, 1);
    }
    m_replyLength = received;
    if (received == 0) {
        m_result = kResultNoReply;
        return 0;
    }
    {
        reader::TextWriter out(m_text, sizeof(m_text));
        out.Add("Rx> ");
        reader::AppendCrShown(out, m_buffer, received);
        out.Add("\n");
        EmitText();
    }
    m_result =
        reader::IsMetratecErrorReply(m_buffer, received) ? kResultErrorReply : static_cast<int32_t>(received);
    return m_result;
}
