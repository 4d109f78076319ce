#include "LineFaults.h"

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
}

LineFaults LineFaultInjector::Get() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

long LineFaultInjector::FaultedReplies() const {
    std::lock_guard lock(m_mutex);
    return m_faulted;
}

bool LineFaultInjector::Deliver(std::span<const uint8_t> reply, DeviceOutput& out) {
    LineFaults faults;
    int number;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
        number = ++m_replies;
        for (int every : {faults.lateEvery, faults.junkEvery, faults.cutEvery, faults.garbleEvery,
                          faults.trickleEvery, faults.trailEvery, faults.repeatEvery, faults.chatterEvery,
                          faults.resetEvery, faults.vanishEvery}) {
            if (Hits(every, number)) {
                ++m_faulted;
                break;
            }
        }
    }
    if (faults.answerTime.count() > 0 && !out.Pause(faults.answerTime)) {
        return false;
    }
    if (Hits(faults.lateEvery, number) && !out.Pause(faults.lateBy)) {
        return false;
    }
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
