// The queue of unsolicited reader frames that the listener thread fills and the host empties, oldest first.
#pragma once

#include "FrameCodec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tarnet {

// A recursive lock that carries a name (up to 256 characters), so that a stuck lock can be told apart in a
// debugger. Lock failures are reported, never thrown.
class CNamedCriticalSection {
public:
    static constexpr size_t kMaxNameLength = 256;

    explicit CNamedCriticalSection(std::string name);
    const std::string& Name() const { return m_name; }
    // Waits without limit; false when the lock could not be had.
    bool Lock();
    void Unlock();

private:
    std::string m_name;
    std::recursive_mutex m_mutex;
};

// First-in first-out store of decoded frames [start, destination, source, command, status, data...], at most
// kMaxFrames of them. Every operation holds the lock for its whole length; one that cannot get the lock does
// nothing and reports failure.
class CMessageQueue {
public:
    // A host that stops taking messages must not make the listener grow without end. 1024 frames of at most
    // 255 bytes stay below 300 KB, and hold the messages of several seconds of a line that carries nothing
    // else at 115200 baud (about 400 transponder messages a second), minutes of a reader in normal use.
    static constexpr size_t kMaxFrames = 1024;

    // Frames dropped because the queue was full are counted in `droppedCounter` when one is given.
    explicit CMessageQueue(std::atomic<int32_t>* droppedCounter = nullptr);

    // Stores a frame after the last one, dropping the oldest when the queue is full; false when it could not
    // be stored.
    bool Append(const Bytes& frame);
    // Number of stored frames.
    size_t Count();
    // The oldest frame, removed from the queue; none when the queue is empty.
    std::optional<Bytes> Take();
    // Releases every stored frame; false when the lock could not be had.
    bool Clear();

private:
    // Holds the queue's lock for one operation.
    class Hold {
    public:
        explicit Hold(CNamedCriticalSection& lock) : m_lock(lock), m_held(lock.Lock()) {}
        ~Hold() {
            if (m_held) {
                m_lock.Unlock();
            }
        }
        explicit operator bool() const { return m_held; }

    private:
        CNamedCriticalSection& m_lock;
        bool m_held;
    };

    CNamedCriticalSection m_lock;
    std::deque<Bytes> m_frames;
    std::atomic<int32_t>* m_droppedCounter;
};

} // namespace tarnet
