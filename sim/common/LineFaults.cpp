#include "LineFaults.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace sim {

namespace {

bool Hits(int every, int reply) {
    return every > 0 && reply % every == 0;
}

} // namespace

void LineFaultInjector::Set(const LineFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    m_replies = 0;
    m_late = 0;
}

LineFaults LineFaultInjector::Get() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

long LineFaultInjector::FaultedReplies() const {
    std::lock_guard lock(m_mutex);
    return m_faulted;
}

size_t LineFaultInjector::HeldReplies() const {
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

void LineFaultInjector::SendDue(DeviceOutput& out) {
    for (;;) {
        std::vector<uint8_t> bytes;
        {
            std::lock_guard lock(m_mutex);
            if (m_held.empty() || m_held.front().due > std::chrono::steady_clock::now()) {
                return;
            }
            bytes = std::move(m_held.front().bytes);
            m_held.erase(m_held.begin());
        }
        out.Write(bytes);
    }
}

bool LineFaultInjector::Deliver(std::span<const uint8_t> reply, DeviceOutput& out) {
    SendDue(out);
    LineFaults faults;
    int number;
    bool late = false;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
        number = ++m_replies;
        late = Hits(faults.lateEvery, number) && (faults.lateTimes <= 0 || m_late < faults.lateTimes);
        m_late += late ? 1 : 0;
        bool faulted = late;
        for (int every :
             {faults.junkEvery, faults.cutEvery, faults.garbleEvery, faults.trickleEvery, faults.trailEvery,
              faults.repeatEvery, faults.chatterEvery, faults.resetEvery, faults.vanishEvery}) {
            faulted = faulted || Hits(every, number);
        }
        m_faulted += faulted ? 1 : 0;
    }
    if (faults.answerTime.count() > 0 && !out.Pause(faults.answerTime)) {
        return false;
    }
    if (late && faults.lateOvertakes) {
        // The reply goes out after those of the requests that follow, when its time has come.
        std::lock_guard lock(m_mutex);
        const Held held{std::chrono::steady_clock::now() + faults.lateBy, {reply.begin(), reply.end()}};
        m_held.insert(std::upper_bound(m_held.begin(), m_held.end(), held,
                                       [](const Held& a, const Held& b) { return a.due < b.due; }),
                      held);
        return true;
    }
    if (late && !out.Pause(faults.lateBy)) {
        return false;
    }
    SendDue(out);
    if (Hits(faults.chatterEvery, number)) {
        const auto end = std::chrono::steady_clock::now() + faults.chatterFor;
        while (std::chrono::steady_clock::now() < end) {
            out.Write(kLineJunk);
            if (!out.Pause(std::chrono::milliseconds(1))) {
                return false;
            }
        }
        return true;
    }
    if (Hits(faults.junkEvery, number)) {
        out.Write(kLineJunk);
    }
    std::vector<uint8_t> bytes(reply.begin(), reply.end());
    if (Hits(faults.garbleEvery, number) && !bytes.empty()) {
        bytes[bytes.size() / 2] ^= kGarbleMask;
    }
    if (Hits(faults.cutEvery, number)) {
        bytes.resize(bytes.size() / 2);
    }
    const std::span<const uint8_t> firstHalf(bytes.data(), bytes.size() / 2);
    if (Hits(faults.vanishEvery, number)) {
        out.Write(firstHalf);
        out.HangUp();
        return false;
    }
    if (Hits(faults.resetEvery, number)) {
        out.Write(firstHalf);
        const bool running = out.Pause(faults.resetTime);
        out.DropInput();
        return running;
    }
    if (Hits(faults.trickleEvery, number)) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0 && !out.Pause(faults.trickleGap)) {
                return false;
            }
            out.Write(std::span(bytes).subspan(i, 1));
        }
    } else {
        out.Write(bytes);
    }
    if (Hits(faults.trailEvery, number)) {
        out.Write(kLineJunk);
    }
    if (Hits(faults.repeatEvery, number)) {
        if (faults.repeatAfter.count() > 0 && !out.Pause(faults.repeatAfter)) {
            return false;
        }
        out.Write(bytes);
    }
    return true;
}

} // namespace sim
