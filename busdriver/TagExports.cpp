// Tag commands used by the application: reset, version, carrier, trigger, inventory, block read and write,
// and the tag's own functions. A null record pointer means the caller wants no data: nothing is written.
//
// While the line is in doubt the commands that report reply data confirm them (RunConfirmedRequest): version,
// trigger, inventory, block read and the tag functions that are harmless to repeat. Reset, carrier and block
// write give only the reader's status: a block write is proven by reading the block back.
#include "CodeTables.h"
#include "CommandCodes.h"
#include "CommandExports.h"
#include "ReplyRecords.h"

using namespace tarnet;

extern "C" {

TARNET_API int32_t QRD_Reset(int32_t address) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // A reply ends this with 0 whatever its status, as does silence; other failures are thrown
        // on and become the result code.
        try {
            RunRequest(link.RequestBody(address, kCmdReset), kTagFamily, {});
        } catch (const TarnetError& e) {
            // No reply: the reader may already be restarting.
            if (e.Code() != QRD_E_NOREPLY) {
                throw;
            }
        }
        return 0;
    });
}

TARNET_API int32_t QRD_getVersion(int32_t address, int32_t selector, VersionRecord* out) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdVersion);
        static constexpr uint8_t kSelectorBytes[] = {0x00, 0x02, 0x01, 0x03};
        if (selector < 0 || selector > 4) {
            Fail(QRD_E_ARGUMENT);
        }
        if (selector < 4) {
            body.push_back(kSelectorBytes[selector]);
        }
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdVersion});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        VersionRecord record{};
        CheckReply(FillVersionRecord(reply.Data(), record));
        if (out != nullptr) {
            *out = record;
        }
        return 0;
    });
}

TARNET_API int32_t QRD_OnOff_UHF_carrier(int32_t address, int32_t mode) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // Mode 0 sends 0xFF, mode 1 sends 0x00 and mode 2 sends 0x01.
        static constexpr uint8_t kModeBytes[] = {0xFF, 0x00, 0x01};
        if (mode < 0 || mode > 2) {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdCarrier);
        body.push_back(kModeBytes[mode]);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdCarrier}).Status());
    });
}

TARNET_API int32_t QRD_Trigger(int32_t address, int32_t time, uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdTrigger);
        if (time == -1) {
            body.push_back(0x00);
        } else if (time == 0) {
            body.push_back(0xFF);
        } else if (time >= 1 && time <= 30000) {
            body.push_back(static_cast<uint8_t>(time));
            body.push_back(static_cast<uint8_t>(time >> 8));
        } else {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        // A trigger sets the reader's trigger state (off, on, or on for a time): sent again, it sets the same
        // state again, so a status message it brings can be confirmed.
        const Reply reply =
            RunConfirmedRequest(body, kTagFamily, {kCmdTrigger, kCmdLongMessage, kCmdStatusMessage});
        if (reply.Command() != kCmdStatusMessage || !StatusOk(reply.Status())) {
            return StatusResult(reply.Status());
        }
        // The status byte and the data: n - 4 bytes from offset 4.
        CheckReply(FillCountedBytes(reply.bytes().subspan(4), countedOut));
        return 0;
    });
}

TARNET_API int32_t QRD_Inventar(int32_t address, int32_t mode, TransponderRecord* out) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        if (mode != 0 && mode != 1) {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdInventory);
        body.push_back(static_cast<uint8_t>(mode));
        // A transponder comes as a transponder reply; the echoed code says that none came.
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdInventory, kCmdLongMessage});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        if (reply.Command() != kCmdLongMessage) {
            return 0;
        }
        TransponderRecord unused;
        CheckReply(
            FillTransponderRecord(reply.Data(), TransponderPart::Identity, out != nullptr ? *out : unused));
        return 0;
    });
}

TARNET_API int32_t QRD_readBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                 const uint8_t* id, int32_t idLength, TransponderRecord* out) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const uint8_t count = ByteArgument(blockCount, kTagFamily);
        FrameBody body = link.RequestBody(address, kCmdReadBlock);
        body.append({count, WireTagType(tagType), ByteArgument(firstBlock, kTagFamily)});
        AppendCallerBytes(body, id, idLength, kTagFamily);
        // Readers answer a block read with its own code or as a transponder reply with the block part.
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdReadBlock, kCmdLongMessage});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        TransponderRecord unused;
        CheckReply(FillBlockReadRecord(reply.Data(), count, out != nullptr ? *out : unused));
        return 0;
    });
}

TARNET_API int32_t QRD_writeBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                  int32_t blockSize, const uint8_t* id, int32_t idLength,
                                  const uint8_t* blockData) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const uint8_t count = ByteArgument(blockCount, kTagFamily);
        const uint8_t size = ByteArgument(blockSize, kTagFamily);
        FrameBody body = link.RequestBody(address, kCmdWriteBlock);
        body.append({count, WireTagType(tagType), ByteArgument(firstBlock, kTagFamily), size});
        AppendCallerBytes(body, id, idLength, kTagFamily);
        // The caller's buffer must hold count * size bytes, 16 for four blocks of 4. The product
        // is computed as int and peaks at 255 * 255 = 65025, so it cannot wrap.
        AppendCallerBytes(body, blockData, count * size, kTagFamily);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdWriteBlock}).Status());
    });
}

TARNET_API int32_t QRD_TagFunction(int32_t address, int32_t tagType, int32_t idLength, const uint8_t* id,
                                   int32_t functionLength, const uint8_t* functionData, uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdTagFunction);
        body.append({WireTagType(tagType), ByteArgument(idLength, kTagFamily)});
        AppendCallerBytes(body, id, idLength, kTagFamily);
        AppendCallerBytes(body, functionData, functionLength, kTagFamily);
        const std::span function(functionData, static_cast<size_t>(functionLength));
        // A read or a memory write of the application's tag is harmless to repeat (a write writes the same
        // value again); what another function does when it comes twice is not known.
        const Reply reply = RunConfirmedRequest(
            body, kTagFamily, {kCmdTagFunction},
            TagFunctionRepeatable(tagType, function) ? Confirmation::ByRepeat : Confirmation::Impossible);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        // A read must bring the bytes it asked for.
        const auto readLength = TagFunctionReadLength(tagType, function);
        if (readLength && !TagReadAnswerFits(reply.Data(), *readLength)) {
            RejectReply(QRD_E_TAG);
        }
        if (reply.Length() > 5) {
            CheckReply(FillCountedBytes(reply.Data(), countedOut));
        }
        return 0;
    });
}

} // extern "C"
