// Listener and message polling: unsolicited transponder and status messages, taken from the listener's queue
// or asked of one reader. Both fill the caller's MessageRecord. Also the link's statistics: how replies were
// kept in step and how many messages the full queue dropped.
//
// A message comes on its own and cannot be asked for a second time, so the queue hands on what came, in
// doubt or not; a transponder reply that comes after its exchange has the form of a long message and is
// queued as one. A poll's answer cannot be confirmed either (see QRD_Polling).
#include "CommandCodes.h"
#include "CommandExports.h"
#include "ReplyRecords.h"

using namespace tarnet;

namespace {

// Failures outside an exchange: any exception is unexpected here.
template <typename Body> int32_t RunListenerExport(Body&& body) noexcept {
    try {
        return body();
    } catch (const TarnetError& e) {
        return e.Code();
    } catch (...) {
        return QRD_E_UNEXPECTED;
    }
}

} // namespace

extern "C" {

TARNET_API int32_t QRD_startListener(void) {
    return RunExport(kGeneralFamily, [] { return TheBusLink().StartListener(); });
}

TARNET_API int32_t QRD_stopListener(void) {
    return RunListenerExport([] {
        TheBusLink().StopListener();
        return 0;
    });
}

TARNET_API int32_t QRD_Listener(MessageRecord* out) {
    return RunListenerExport([&] {
        CBusLink& link = TheBusLink();
        if (!link.ListenerRunning()) {
            return QRD_E_NOLISTENER;
        }
        // Without a record the message would be lost: it stays queued.
        if (out == nullptr) {
            return QRD_E_ARGUMENT;
        }
        const auto frame = link.Queue().Take();
        if (!frame) {
            return QRD_E_NOMESSAGE;
        }
        return ParseMessage(*frame, MessageOrigin::Queued, *out);
    });
}

TARNET_API int32_t QRD_Polling(int32_t address, MessageRecord* out) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // A poll hands over the reader's next message, so a second poll brings another one: on a line in
        // doubt the answer is not confirmed, and the poll fails with QRD_E_NOREPLY (the message it took is
        // lost; the listener takes messages without asking).
        const Reply reply = RunConfirmedRequest(
            link.RequestBody(address, kCmdPolling), kGeneralFamily,
            {kCmdPolling, kCmdLongMessage, kCmdShortMessage, kCmdStatusMessage}, Confirmation::Impossible);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        MessageRecord unused{};
        MessageRecord& record = out != nullptr ? *out : unused;
        if (reply.Command() == kCmdPolling) {
            record.kind = TARNET_MESSAGE_NOTHING;
            return 0;
        }
        CheckReply(ParseMessage(reply.bytes(), MessageOrigin::PollReply, record));
        return 0;
    });
}

TARNET_API int32_t QRD_getLinkStatistics(LinkStatistics* out) {
    if (out == nullptr) {
        return QRD_E_ARGUMENT;
    }
    const LinkCounters& counters = TheBusLink().Counters();
    out->resyncs = counters.resyncs.load();
    out->resyncFailures = counters.resyncFailures.load();
    out->droppedReplies = counters.droppedReplies.load();
    out->droppedMessages = counters.droppedMessages.load();
    return 0;
}

} // extern "C"
