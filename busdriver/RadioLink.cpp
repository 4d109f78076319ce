#include "RadioLink.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarnet {

bool CRadioLink::DropStaleInput(QuietWait wait) {
    return m_library.DropUntilQuiet(wait.quietMs, wait.boundMs);
}

bool CRadioLink::FetchWaiting() {
    uint32_t waiting = 0;
    if (m_library.NewDataAvailable(waiting) != 0 || waiting == 0) {
        return false;
    }
    // A library that announces absurd amounts is read in frame-sized bites.
    waiting = std::min<uint32_t>(waiting, 65536);
    m_pending.resize(waiting);
    if (m_library.ReceiveData(m_pending.data(), waiting) != 0) {
        m_pending.clear();
        return false;
    }
    return true;
}

std::span<const uint8_t> CRadioLink::Collect(const std::atomic<int32_t>* keepWaiting) {
    m_collector.Reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCollectMs);
    while (!m_collector.Complete() && std::chrono::steady_clock::now() < deadline &&
           (keepWaiting == nullptr || *keepWaiting)) {
        if (m_pending.empty() && !FetchWaiting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        FeedPendingInput(m_collector, m_pending);
    }
    return m_collector.Frame();
}

long CRadioLink::ReadSome(std::span<uint8_t> buffer, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    while (m_pending.empty() && !FetchWaiting()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const size_t n = std::min(buffer.size(), m_pending.size());
    std::copy_n(m_pending.begin(), n, buffer.begin());
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
    return static_cast<long>(n);
}

} // namespace tarnet
