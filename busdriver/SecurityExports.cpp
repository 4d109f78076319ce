// Transponder security, AFI and file commands: security mode, AFI byte, the four file operations with a key
// chosen by number, and MIFARE key changes. A null output pointer means the caller wants no data.
//
// While the line is in doubt a file read confirms its block (RunConfirmedRequest); a security change cannot
// be sent twice to confirm its answer, and fails then. AFI, file open, write and close, and key changes give
// only the reader's status.
#include "CommandCodes.h"
#include "CommandExports.h"
#include "ReplyRecords.h"

using namespace tarnet;

namespace {

constexpr uint8_t kFileOpen = 0x02;
constexpr uint8_t kFileClose = 0x03;
constexpr uint8_t kFileRead = 0x04;
constexpr uint8_t kFileWrite = 0x05;
constexpr size_t kFileBlockSize = 16;
constexpr int32_t kMifareKeyLength = 6;

// Key kind (0 or 1) in bit 0; a key number 0..15 adds bit 7 and the number in bits 2..5; -1 selects no key.
// Fails with `argumentCode` for anything else.
uint8_t KeySelection(int32_t kind, int32_t number, int32_t argumentCode) {
    // The range test comes first because the number is shifted into bits 2..5: 16 << 2 is 0x40 and
    // would spill into bit 6.
    if ((kind != 0 && kind != 1) || number < -1 || number > 15) {
        Fail(argumentCode);
    }
    const auto kindBit = static_cast<uint8_t>(kind);
    // Kind 1 with number 5 gives 0x80 | 0x14 | 0x01 = 0x95, while kind 1 with number -1 gives
    // plain 0x01. Bit 7 keeps key number 0 (0x80) apart from no key (0x00).
    return number == -1 ? kindBit : static_cast<uint8_t>(0x80 | number << 2 | kindBit);
}

// The four file operations travel under the one command 0x10, so the operation byte has to come
// first after it; callers append their arguments behind it.
FrameBody FileBody(int32_t address, uint8_t operation) {
    FrameBody body = TheBusLink().RequestBody(address, kCmdFile);
    body.push_back(operation);
    return body;
}

} // namespace

extern "C" {

TARNET_API int32_t QRD_setSecurity(int32_t address, int32_t mode, int32_t tagType, int32_t parameter,
                                   const uint8_t* data, int32_t dataLength, int32_t* resultOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        if (mode != 0 && mode != 1) {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdSecurity);
        body.append({mode == 0 ? uint8_t{0x01} : uint8_t{0x02}, WireTagType(tagType),
                     static_cast<uint8_t>(parameter)});
        AppendCallerBytes(body, data, dataLength, kTagFamily);
        RequireFitsOneFrame(body, kTagFamily);
        if (resultOut != nullptr) {
            *resultOut = -1;
        }
        // A transponder whose security was changed (locked, say) may refuse the same change a second time: on
        // a line in doubt the answer is not confirmed, and the command fails with QRD_E_NOREPLY.
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdSecurity}, Confirmation::Impossible);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        // Without the transponder's answer byte the out value stays -1.
        if (resultOut != nullptr && !reply.Data().empty()) {
            *resultOut = reply.Data()[0];
        }
        return 0;
    });
}

TARNET_API int32_t QRD_WriteAFI(int32_t address, int32_t tagType, const uint8_t* id, int32_t idLength,
                                int32_t afi) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // The ID goes out without a length of its own: it is whatever lies between the type byte
        // and the closing AFI byte.
        FrameBody body = link.RequestBody(address, kCmdAfi);
        body.push_back(WireTagType(tagType));
        AppendCallerBytes(body, id, idLength, kTagFamily);
        body.push_back(static_cast<uint8_t>(afi));
        return StatusResult(RunRequest(body, kTagFamily, {kCmdAfi}).Status());
    });
}

TARNET_API int32_t QRD_openFileOperation(int32_t address, int32_t dataLength, const uint8_t* data) {
    return RunExport(kTagFamily, [&] {
        TheBusLink().RequireNotClosed();
        FrameBody body = FileBody(address, kFileOpen);
        body.push_back(0x00);
        AppendCallerBytes(body, data, dataLength, kTagFamily);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdFile}).Status());
    });
}

TARNET_API int32_t QRD_readFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                         uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        TheBusLink().RequireNotClosed();
        FrameBody body = FileBody(address, kFileRead);
        body.append({ByteArgument(block, kTagFamily), KeySelection(keyKind, keyNumber, QRD_E_TAG_ARGUMENT)});
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdFile});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        // The reply's length says how many bytes the block holds.
        CheckReply(FillCountedBytes(reply.Data(), countedOut));
        return 0;
    });
}

TARNET_API int32_t QRD_writeFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                          int32_t dataLength, const uint8_t* data) {
    return RunExport(kTagFamily, [&] {
        TheBusLink().RequireNotClosed();
        FrameBody body = FileBody(address, kFileWrite);
        // Worked out before the block is checked, so a wrong key wins over a wrong block, the
        // reverse of the read. The code differs too: QRD_E_ARGUMENT here, QRD_E_TAG_ARGUMENT
        // there.
        const uint8_t key = KeySelection(keyKind, keyNumber, QRD_E_ARGUMENT);
        body.append({ByteArgument(block, kTagFamily), key});
        if (dataLength != static_cast<int32_t>(kFileBlockSize)) {
            Fail(QRD_E_TAG);
        }
        AppendCallerBytes(body, data, dataLength, kTagFamily);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdFile}).Status());
    });
}

TARNET_API int32_t QRD_closeFileOperation(int32_t address) {
    return RunExport(kTagFamily, [&] {
        TheBusLink().RequireNotClosed();
        FrameBody body = FileBody(address, kFileClose);
        body.push_back(0x00);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdFile}).Status());
    });
}

TARNET_API int32_t QRD_changeMifareKeys(int32_t address, int32_t firstSelector, int32_t secondSelector,
                                        int32_t keyNumber, int32_t keyLength, const uint8_t* key) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const auto number = static_cast<uint8_t>(keyNumber);
        if ((firstSelector != 0 && firstSelector != 1) || (secondSelector != 0 && secondSelector != 1) ||
            number > 15 || keyLength != kMifareKeyLength) {
            Fail(QRD_E_TAG_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdKeys);
        // Selectors 1 and 0 with number 3 give 0x81, 0x20, 0x03 and then the six key bytes. The
        // second selector maps downwards: 0 is 0x20 and 1 is 0x10.
        body.append({firstSelector == 0 ? uint8_t{0x80} : uint8_t{0x81},
                     secondSelector == 0 ? uint8_t{0x20} : uint8_t{0x10}, number});
        AppendCallerBytes(body, key, keyLength, kTagFamily);
        return StatusResult(RunRequest(body, kTagFamily, {kCmdKeys}).Status());
    });
}

} // extern "C"
