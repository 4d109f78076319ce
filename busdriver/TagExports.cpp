// Tag commands used by the application: reset, version, carrier, trigger, inventory, block read and write,
// and the tag's own functions. A null record pointer means the caller wants no data: nothing is written.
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
        try {
            link.Exchange(link.RequestBody(address, kCmdReset));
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
        const Reply reply = RunRequest(body, kTagFamily);
        if (reply.Command() != kCmdVersion) {
            Fail(QRD_E_TAG);
        }
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        VersionRecord record{};
        Check(FillVersionRecord(reply.Data(), record));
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
        static constexpr uint8_t kModeBytes[] = {0xFF, 0x00, 0x01};
        if (mode < 0 || mode > 2) {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdCarrier);
        body.push_back(kModeBytes[mode]);
        const Reply reply = RunRequest(body, kTagFamily);
        if (reply.Command() != kCmdCarrier) {
            Fail(QRD_E_TAG);
        }
        return StatusResult(reply.Status());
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
        const Reply reply = RunRequest(body, kTagFamily);
        switch (reply.Command()) {
        case kCmdTrigger:
        case kCmdLongMessage:
            return StatusResult(reply.Status());
        case kCmdStatusMessage:
            if (!StatusOk(reply.Status())) {
                return StatusFailure(reply.Status());
            }
            // The status byte and the data: n - 4 bytes from offset 4.
            Check(FillCountedBytes(reply.bytes().subspan(4), countedOut));
            return 0;
        default:
            Fail(QRD_E_TAG);
        }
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
        const Reply reply = RunRequest(body, kTagFamily);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        if (reply.Command() != kCmdLongMessage || out == nullptr) {
            return 0;
        }
        Check(FillTransponderRecord(reply.Data(), TransponderPart::Identity, *out));
        return 0;
    });
}

TARNET_API int32_t QRD_readBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                 const uint8_t* id, int32_t idLength, TransponderRecord* out) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdReadBlock);
        body.push_back(static_cast<uint8_t>(blockCount));
        body.push_back(WireTagType(tagType));
        body.push_back(static_cast<uint8_t>(firstBlock));
        AppendCallerBytes(body, id, idLength, kTagFamily);
        const Reply reply = RunRequest(body, kTagFamily);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        if (out != nullptr) {
            Check(FillTransponderRecord(reply.Data(), TransponderPart::WithBlocks, *out));
        }
        return 0;
    });
}

TARNET_API int32_t QRD_writeBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                  int32_t blockSize, const uint8_t* id, int32_t idLength,
                                  const uint8_t* blockData) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const uint8_t count = static_cast<uint8_t>(blockCount);
        const uint8_t size = static_cast<uint8_t>(blockSize);
        FrameBody body = link.RequestBody(address, kCmdWriteBlock);
        body.append({count, WireTagType(tagType), static_cast<uint8_t>(firstBlock), size});
        AppendCallerBytes(body, id, idLength, kTagFamily);
        AppendCallerBytes(body, blockData, static_cast<int32_t>(count) * size, kTagFamily);
        const Reply reply = RunRequest(body, kTagFamily);
        if (reply.Command() != kCmdWriteBlock) {
            Fail(QRD_E_TAG);
        }
        return StatusResult(reply.Status());
    });
}

TARNET_API int32_t QRD_TagFunction(int32_t address, int32_t tagType, int32_t idLength, const uint8_t* id,
                                   int32_t functionLength, const uint8_t* functionData, uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdTagFunction);
        body.push_back(WireTagType(tagType));
        body.push_back(static_cast<uint8_t>(idLength));
        AppendCallerBytes(body, id, idLength, kTagFamily);
        AppendCallerBytes(body, functionData, functionLength, kTagFamily);
        const Reply reply = RunRequest(body, kTagFamily);
        if (reply.Command() != kCmdTagFunction) {
            Fail(QRD_E_TAG);
        }
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        if (reply.Length() > 5) {
            Check(FillCountedBytes(reply.Data(), countedOut));
        }
        return 0;
    });
}

} // extern "C"
