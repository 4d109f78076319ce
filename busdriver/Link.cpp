/*
 * Cuts the bytes of a link into frames, from a pending buffer or by reading against a deadline.
 * CFrameReader fills m_bytes in chunks and feeds its collector byte by byte; whatever follows a
 * frame's end stays between m_next and m_count for the next call. Attach has to come first, since
 * it sets the link that Fill reads from.
 */
#include "Link.h"

#include <algorithm>
#include <chrono>

namespace tarnet {

void FeedPendingInput(FrameCollector& collector, Bytes& pending) {
    size_t used = 0;
    while (used < pending.size() && !collector.Feed(pending[used])) {
        ++used;
    }
    // The loop stops on the end byte before counting it. With five bytes pending and the end byte
    // third, used is 2 here and becomes 3, leaving two bytes.
    if (used < pending.size()) {
        ++used; // the end byte
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
}

namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

bool StartsAFrame(uint8_t b) {
    return b == kPreamble || IsStartByte(b);
}

} // namespace

void CFrameReader::Attach(ILink& link) {
    m_link = &link;
    m_collector.Reset();
    m_next = m_count = 0;
}

long CFrameReader::Fill(int waitMs) {
    const long n = m_link->ReadSome(m_bytes, waitMs);
    m_next = 0;
    // A failed read leaves the buffer empty, so no old bytes are fed again.
    m_count = n > 0 ? static_cast<size_t>(n) : 0;
    return n;
}

CFrameReader::Got CFrameReader::NextFrame(int waitMs) {
    m_collector.Reset();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    bool first = true;
    for (;;) {
        while (m_next < m_count) {
            if (m_collector.Feed(m_bytes[m_next++])) {
                return Got::Frame;
            }
        }
        // Input that goes on past the wait does not stretch it.
        if (!first && Clock::now() >= deadline) {
            return Got::Nothing;
        }
        // The deadline is not tested before the first read, so a wait of 0 still picks up input
        // that has already arrived.
        first = false;
        if (const long n = Fill(MsUntil(deadline)); n <= 0) {
            return n < 0 ? Got::LineFailed : Got::Nothing;
        }
    }
}

bool CFrameReader::FrameStartsWithin(int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    bool first = true;
    for (;;) {
        for (; m_next < m_count; ++m_next) {
            if (StartsAFrame(m_bytes[m_next])) {
                // m_next is not advanced, so NextFrame sees this byte again.
                return true;
            }
        }
        if ((!first && Clock::now() >= deadline) || Fill(MsUntil(deadline)) <= 0) {
            return false;
        }
        first = false;
    }
}

} // namespace tarnet
