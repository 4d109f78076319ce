// The listener thread: between exchanges it collects the frames that readers send on their own and keeps the
// transponder and status messages in the queue, oldest first.
#include "BusLink.h"
#include "ReplyRecords.h"
#include "Tarnet.h"

#include <cerrno>
#include <chrono>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnet {

namespace {

// Rounds of 10 ms of one short chunk read, and how many of them make up the full chunk wait.
constexpr int kChunkSliceRounds = 5;
constexpr int kChunkSlices = CNetLink::kChunkWaitRounds / kChunkSliceRounds;

// One step above normal, where the system lets us; an unprivileged process simply keeps its priority.
void RaiseThisThreadsPriority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, nice - 1);
    }
}

} // namespace

int32_t CBusLink::StartListener() {
    std::lock_guard hold(m_listenerMutex);
    if (m_listenerThread.joinable()) {
        return QRD_E_LISTENING;
    }
    m_listenerRunning.store(1);
    try {
        m_listenerThread = std::thread([this] { ListenerThread(); });
    } catch (...) {
        m_listenerRunning.store(0);
        throw;
    }
    return 0;
}

void CBusLink::StopListener() {
    std::lock_guard hold(m_listenerMutex);
    if (!m_listenerThread.joinable()) {
        return;
    }
    {
        std::lock_guard wake(m_wakeMutex);
        m_listenerRunning.store(0);
    }
    m_wake.notify_all();
    m_listenerThread.join();
    // Bytes the listener had read past its last frame belong to no reply.
    m_pendingInput.clear();
    m_queue.Empty();
}

void CBusLink::ListenerThread() {
    RaiseThisThreadsPriority();
    try {
        while (m_listenerRunning.load()) {
            // The link belongs to the exchange while busy is set; it stops this thread soon.
            if (Busy()) {
                SleepWhileListening(kListenerIdleMs);
                continue;
            }
            QueueMessage(ListenForFrame());
            if (!InputPending()) {
                SleepWhileListening(kListenerIdleMs);
            }
        }
    } catch (...) {
        // The thread ends; its record and the running flag stay until the host stops it or sends a command.
    }
}

Bytes CBusLink::ListenForFrame() {
    switch (m_link) {
    case LINK_SERIAL:
        return CollectSerial(&m_listenerRunning);
    case LINK_NET:
        return ListenOnNet();
    case LINK_RADIO:
        return CollectRadio(&m_listenerRunning);
    default:
        return {};
    }
}

// Unlike an exchange, the listener keeps the bytes after a frame's end as pending input for the next frame.
Bytes CBusLink::ListenOnNet() {
    FrameCollector collector(FrameCollector::Mode::Stream);
    while (!collector.Complete()) {
        if (m_pendingInput.empty() && !ReadChunkWhileListening(m_pendingInput)) {
            break;
        }
        FeedPendingInput(collector, m_pendingInput);
    }
    return collector.Frame();
}

// A chunk with the full wait of a chunk read, taken in short reads so that a stop is seen at once.
bool CBusLink::ReadChunkWhileListening(Bytes& pending) {
    for (int slice = 0; slice < kChunkSlices && m_listenerRunning.load(); ++slice) {
        const size_t before = pending.size();
        if (m_net.ReadChunk(pending, kChunkSliceRounds) > 0) {
            return true;
        }
        pending.resize(before); // bytes of a failed read do not count
    }
    return false;
}

void CBusLink::QueueMessage(const Bytes& received) {
    if (received.empty() || received.back() != kEndByte) {
        return;
    }
    const DecodedReply decoded = DecodeFrame(received, {kAllPreamble, false, Stuffing::On});
    if (decoded.status == DecodeStatus::Ok && decoded.reply.size() >= 5 &&
        IsMessageCommand(decoded.reply[3])) {
        m_queue.Append(decoded.reply);
    }
}

bool CBusLink::InputPending() {
    // A serial port keeps its pending input in the system's buffer.
    return m_link == LINK_SERIAL ? m_serial.InputWaiting() : !m_pendingInput.empty();
}

void CBusLink::SleepWhileListening(int milliseconds) {
    std::unique_lock wake(m_wakeMutex);
    m_wake.wait_for(wake, std::chrono::milliseconds(milliseconds),
                    [this] { return !m_listenerRunning.load(); });
}

} // namespace tarnet
