// The queue of unsolicited reader frames that the listener thread fills and the host empties, oldest first.
#pragma once

#include "FrameCodec.h"

#include <cstddef>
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

// Unbounded first-in first-out store of decoded frames [start, destination, source, command, status,
// data...]. Every operation holds the lock for its whole length; one that cannot get the lock does nothing
// and reports failure.
class CLinkedListSingle {
public:
    CLinkedListSingle();

    // Stores a frame after the last one; false when it could not be stored.
    bool Append(const Bytes& frame);
    // The oldest frame, removed from the queue; none when the queue is empty.
    std::optional<Bytes> Take();
    // Releases every stored frame; false when the lock could not be had.
    bool Empty();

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
};

} // namespace tarnet
