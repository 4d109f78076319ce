#include "SerialLine.h"

#include <chrono>
#include <cstdio>
#include <thread>

int CSerialLine::Open(int port) {
    char name[32];
    std::snprintf(name, sizeof(name), "com%d", port);
    wxSerialPort_DCS line;
    line.baud = m_row.baud;
    const int result = m_port.Open(name, &line);
    m_backlog = platform::LineBacklog::Unknown;
    return result;
}

CSerialLine::Sent CSerialLine::Send(std::span<const uint8_t> request) {
    // Stale input is dropped as the backlog says: what is waiting, or, when a late reply may still come,
    // everything until the line has been quiet for the read time-out. The wait for quiet is bounded by the
    // read time-out, a reply of the line's maximal length at its line rate and 300 ms.
    const bool lateReply = m_backlog == platform::LineBacklog::LateReply;
    const int quietMs = lateReply ? kReadTimeoutMs : 0;
    const int boundMs = lateReply ? platform::LateReplyBoundMs(quietMs, m_row.replyMax, m_row.baud,
                                                               platform::kBusyLineLimitMs)
                                  : platform::kBusyLineLimitMs;
    char scratch[256];
    const auto readSome = [&](int waitMs) -> long { return m_port.Read(scratch, sizeof scratch, waitMs); };
    if (platform::DropUntilQuiet(readSome, quietMs, boundMs) != platform::QuietResult::Quiet) {
        return Sent::LineBusy;
    }
    // Until a checked reply is in, the reply to this request may still be on its way.
    m_backlog = platform::LineBacklog::LateReply;
    if (m_port.Writev(reinterpret_cast<const char*>(request.data()), request.size(), kWriteTimeoutMs) < 0) {
        return Sent::Failed;
    }
    if (m_row.pauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_row.pauseMs));
    }
    return Sent::Yes;
}
