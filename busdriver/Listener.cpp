// The listener thread: between exchanges it collects the frames that readers send on their own and keeps the
// transponder and status messages in the queue, oldest first.
#include "BusLink.h"
#include "DynamicLibrary.h"
#include "ReplyRecords.h"
#include "Tarnet.h"
#include "ThreadPriority.h"

#include <chrono>

namespace tarnet {

int32_t CBusLink::StartListener() {
    std::lock_guard hold(m_listenerMutex);
    if (m_listenerThread.joinable()) {
        return QRD_E_LISTENING;
    }
    m_listenerRunning.store(1);
    m_listenedSinceExchange.store(true);
    try {
        m_listenerThread = std::thread([this] { ListenerThread(); });
    } catch (...) {
        m_listenerRunning.store(0);
        throw;
    }
    // A host that unloads a Windows DLL while it listens would wait forever for the thread's end.
    platform::KeepThisLibraryLoaded();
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
    if (ILink* link = m_active.load()) {
        link->ForgetPendingInput();
    }
    m_queue.Clear();
}

void CBusLink::ListenerThread() {
    platform::RaiseThisThreadsPriority();
    try {
        while (m_listenerRunning.load()) {
            // The link belongs to the exchange while busy is set; it stops this thread soon.
            if (Busy()) {
                SleepWhileListening(kListenerIdleMs);
                continue;
            }
            ILink* const link = m_active.load();
            if (link == nullptr) {
                SleepWhileListening(kListenerIdleMs);
                continue;
            }
            QueueMessage(link->CollectMessage(m_listenerRunning, ReplyWaitMs()));
            if (!link->InputPending()) {
                SleepWhileListening(kListenerIdleMs);
            }
        }
    } catch (...) {
        // The thread ends; its record and the running flag stay until the host stops it or sends a command.
    }
}

void CBusLink::QueueMessage(std::span<const uint8_t> received) {
    if (received.empty() || received.back() != kEndByte) {
        return;
    }
    const DecodedReply decoded = DecodeFrame(received, {kAllPreamble, false, Stuffing::On});
    if (decoded.status == DecodeStatus::Ok && decoded.reply.size() >= 5 &&
        IsMessageCommand(decoded.reply[3])) {
        m_queue.Append(decoded.reply);
        return;
    }
    // A reply that came after its exchange, or a garbled frame: the line is in doubt.
    m_doubt.Raise();
}

void CBusLink::SleepWhileListening(int milliseconds) {
    std::unique_lock wake(m_wakeMutex);
    m_wake.wait_for(wake, std::chrono::milliseconds(milliseconds),
                    [this] { return !m_listenerRunning.load(); });
}

} // namespace tarnet
