#include "SerialLine.h"

#include "ReplyFrames.h"
#include "SerialLatency.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

CSerialLine::CSerialLine(const SerialLineRow& row) : m_row(row) {
    m_held.reserve(2 * m_row.replyMax);
}

int CSerialLine::Open(int port) {
    char name[32];
    std::snprintf(name, sizeof(name), "com%d", port);
    platform::SerialSettings line;
    line.baud = m_row.baud;
    const int result = m_port.Open(name, line);
    m_strayQuietMs =
        platform::StrayQuietMs(line.baud, platform::BitsPerCharacter(line),
                               platform::ReceiveLatencyMs(platform::ComPort::DevicePathOf(name)));
    // A reply owed on this port may still come; a port no reader ever answered on owes nothing. Doubt
    // belongs to the port too: another one starts without.
    if (port != m_portNumber) {
        m_doubt.Clear();
    }
    const bool stillOwed =
        port == m_portNumber && m_answered && m_backlog == platform::LineBacklog::LateReply;
    if (!stillOwed) {
        m_backlog = platform::LineBacklog::Unknown;
        m_answered = port == m_portNumber && m_answered;
        m_accepted = 0;
        m_owed = 0;
    }
    m_portNumber = port;
    return result;
}

CSerialLine::Sent CSerialLine::Send(std::span<const uint8_t> request, std::span<const uint8_t> marker) {
    m_lastDropped = -1;
    char scratch[256];
    const auto readSome = [&](int waitMs) -> long { return m_port.Read(scratch, sizeof scratch, waitMs); };
    int unasked = 0;
    if (m_backlog == platform::LineBacklog::Clean) {
        // On a line in step nothing waits before a request: input that does is a reply nobody asked for.
        if (readSome(0) > 0) {
            unasked = 1;
            m_doubt.Raise();
            m_backlog = platform::LineBacklog::LateReply;
            if (m_accepted >= 2) {
                CountStepDoubt();
            }
            if (platform::DropUntilQuiet(readSome, 0, platform::kBusyLineLimitMs) !=
                platform::QuietResult::Quiet) {
                return Sent::LineBusy;
            }
        }
    } else if (m_backlog == platform::LineBacklog::Unknown) {
        // A port just opened: what waits or follows within a short spell is stale.
        if (platform::DropUntilQuiet(readSome, kShortQuietMs, platform::kBusyLineLimitMs) !=
            platform::QuietResult::Quiet) {
            m_doubt.Raise();
            return Sent::LineBusy;
        }
    }
    if (m_backlog == platform::LineBacklog::LateReply) {
        platform::ResyncOutcome outcome = Resynchronise(marker);
        if (outcome.result != platform::ResyncResult::InStep) {
            if (outcome.result != platform::ResyncResult::NoMarker) {
                return Sent::Failed;
            }
            return m_heardAny ? Sent::OutOfStep : Sent::Silent;
        }
        m_lastDropped = outcome.dropped + unasked;
    }
    // Until a checked reply is in, the reply to this request may still be on its way.
    m_backlog = platform::LineBacklog::LateReply;
    m_lastTaken = false;
    m_lastBehindMarker = m_markerLast;
    m_markerLast = false;
    ++m_owed;
    if (m_port.Write(reinterpret_cast<const char*>(request.data()), request.size(), kWriteTimeoutMs) < 0) {
        m_doubt.Raise();
        return Sent::Failed;
    }
    if (m_row.pauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_row.pauseMs));
    }
    return Sent::Yes;
}

platform::ResyncOutcome CSerialLine::Prove(std::span<const uint8_t> marker) {
    const platform::ResyncOutcome outcome = Resynchronise(marker);
    if (outcome.result != platform::ResyncResult::InStep) {
        m_backlog = platform::LineBacklog::LateReply;
    }
    return outcome;
}

platform::ResyncOutcome CSerialLine::Resynchronise(std::span<const uint8_t> marker) {
    m_held.clear();
    m_heardAny = false;
    const size_t room = 2 * m_row.replyMax;
    const auto sendMarker = [&] {
        return m_port.Write(reinterpret_cast<const char*>(marker.data()), marker.size(), kWriteTimeoutMs) >=
               0;
    };
    // One whole reply off the front of what is held, if there is one.
    const auto takeOne = [&]() -> platform::MarkerSeen {
        const reader::ReplyCut cut = m_row.firstReply(m_held, marker);
        if (cut.length == 0) {
            if (m_held.size() < room) {
                return platform::MarkerSeen::Nothing;
            }
            // Two replies' worth without a whole one: noise, dropped.
            m_held.clear();
            return platform::MarkerSeen::Other;
        }
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(cut.length));
        return cut.marker ? platform::MarkerSeen::Marker : platform::MarkerSeen::Other;
    };
    // A whole reply came and then a read time-out of silence: the marker's reply came garbled or cut, so the
    // marker is asked again, once, within the same bound.
    bool otherSinceMarker = false;
    int resent = 0;
    auto lastInput = std::chrono::steady_clock::time_point{};
    const auto readOne = [&](int waitMs) -> platform::MarkerSeen {
        platform::MarkerSeen seen = takeOne();
        if (seen == platform::MarkerSeen::Nothing) {
            const bool mayResend = otherSinceMarker && resent == 0;
            uint8_t chunk[256];
            const int n =
                m_port.Read(reinterpret_cast<char*>(chunk), std::min(sizeof chunk, room - m_held.size()),
                            mayResend ? std::min(waitMs, kReadTimeoutMs) : waitMs);
            if (n < 0) {
                return platform::MarkerSeen::LineFailed;
            }
            if (n == 0 && mayResend && sendMarker()) {
                ++resent;
                otherSinceMarker = false;
                m_held.clear();
            }
            m_held.insert(m_held.end(), chunk, chunk + n);
            if (n > 0) {
                m_heardAny = true;
                lastInput = std::chrono::steady_clock::now();
            }
            seen = takeOne();
        }
        otherSinceMarker = otherSinceMarker || seen == platform::MarkerSeen::Other;
        return seen;
    };
    const int bound =
        platform::ResyncBoundMs(kReadTimeoutMs, m_row.replyMax, m_row.baud, platform::kBusyLineLimitMs);
    platform::ResyncOutcome outcome = platform::Resynchronise(sendMarker, readOne, bound);
    // A reader still sending when the bound ran out (a reply trickling in byte by byte) answers the marker
    // behind what it sends: the wait goes on once, for the marker already sent.
    if (outcome.result == platform::ResyncResult::NoMarker &&
        std::chrono::steady_clock::now() - lastInput < std::chrono::milliseconds(kReadTimeoutMs)) {
        const platform::ResyncOutcome more = platform::Resynchronise([] { return true; }, readOne, bound);
        outcome.result = more.result;
        outcome.dropped += more.dropped;
    }
    // Bytes behind the marker's reply are left to the checks of the next reply.
    m_held.clear();
    // Replies dropped were owed to earlier requests, and a reader that answers out of order may still owe
    // some; a marker that got no answer leaves the line as unsure.
    if (outcome.result != platform::ResyncResult::InStep || outcome.dropped > 0) {
        m_doubt.Raise();
    }
    if (outcome.result == platform::ResyncResult::InStep) {
        // A marker asked again answers for one of the replies dropped.
        if (outcome.dropped - resent > m_owed && m_accepted >= 2) {
            CountStepDoubt();
        }
        ++m_marks.proofs;
        m_markerLast = true;
        m_accepted = 0;
        m_owed = 0;
        m_lastTaken = false;
        m_backlog = platform::LineBacklog::Clean;
    }
    return outcome;
}

void CSerialLine::CountStepDoubt() {
    ++m_marks.doubts;
    m_accepted = 0;
}

bool CSerialLine::ReplyTaken(size_t behind) {
    bool more = behind > 0;
    if (!more) {
        char scratch[64];
        more = m_port.Read(scratch, sizeof scratch, m_strayQuietMs) > 0;
    }
    if (more) {
        // A reply right behind the one taken: one of them answered an earlier request.
        m_doubt.Raise();
        if (m_accepted >= 2) {
            CountStepDoubt();
        }
        m_backlog = platform::LineBacklog::LateReply;
        m_lastTaken = false;
        return false;
    }
    m_backlog = platform::LineBacklog::Clean;
    m_answered = true;
    m_lastTaken = true;
    ++m_accepted;
    m_owed = std::max(m_owed - 1, 0);
    return true;
}

void CSerialLine::ReplyGarbled() {
    m_doubt.Raise();
    m_backlog = platform::LineBacklog::LateReply;
    if (m_accepted >= 2) {
        CountStepDoubt();
    }
}

void CSerialLine::ReplyRejected() {
    m_doubt.Raise();
    m_backlog = platform::LineBacklog::LateReply;
    if (m_lastTaken) {
        --m_accepted;
        ++m_owed;
        m_lastTaken = false;
    }
    if (m_accepted >= 2) {
        CountStepDoubt();
    }
}

void CSerialLine::ReplyMissed() {
    m_doubt.Raise();
    m_backlog = platform::LineBacklog::LateReply;
}
