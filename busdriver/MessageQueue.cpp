/*
 * Keeps frames in a bounded first-in first-out store that several threads can share. Each queue
 * operation takes the lock through a scoped Hold, and a refused lock comes back as false, 0 or no
 * frame instead of an exception.
 */
#include "MessageQueue.h"

#include <system_error>

namespace tarnet {

CNamedCriticalSection::CNamedCriticalSection(std::string name) : m_name(std::move(name)) {
    if (m_name.size() > kMaxNameLength) {
        m_name.resize(kMaxNameLength);
    }
}

bool CNamedCriticalSection::Lock() {
    try {
        m_mutex.lock();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CNamedCriticalSection::Unlock() {
    m_mutex.unlock();
}

CMessageQueue::CMessageQueue(std::atomic<int32_t>* droppedCounter)
    : m_lock("CMessageQueue"), m_droppedCounter(droppedCounter) {}

bool CMessageQueue::Append(const Bytes& frame) {
    Hold hold(m_lock);
    if (!hold) {
        return false;
    }
    try {
        m_frames.push_back(frame);
        // The new frame goes in before the oldest goes out, so a failed allocation costs no stored
        // frame; for a moment 1025 frames are held.
        if (m_frames.size() > kMaxFrames) {
            m_frames.pop_front();
            if (m_droppedCounter != nullptr) {
                m_droppedCounter->fetch_add(1);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

size_t CMessageQueue::Count() {
    Hold hold(m_lock);
    // 0 stands for an empty queue and for a refused lock alike.
    return hold ? m_frames.size() : 0;
}

std::optional<Bytes> CMessageQueue::Take() {
    Hold hold(m_lock);
    if (!hold || m_frames.empty()) {
        return std::nullopt;
    }
    Bytes oldest = std::move(m_frames.front());
    m_frames.pop_front();
    return oldest;
}

bool CMessageQueue::Clear() {
    Hold hold(m_lock);
    if (!hold) {
        return false;
    }
    m_frames.clear();
    return true;
}

} // namespace tarnet
