#include "LineFaults.h"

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

bool LineFaultInjector::Deliver(std::span<const uint8_t> reply, DeviceOutput& out) {
    LineFaults faults;
    int number;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
        number = ++m_replies;
    }
    if (faults.answerTime.count() > 0 && !out.Pause(faults.answerTime)) {
        return false;
    }
    if (Hits(faults.lateEvery, number) && !out.Pause(faults.lateBy)) {
        return false;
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
    out.Write(bytes);
    return true;
}

} // namespace sim
