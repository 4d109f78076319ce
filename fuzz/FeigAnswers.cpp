// FeCom, FEUSB and FeIsc as the fuzz input answers them. Handles the reader object passes must be ones the
// library gave out and still holds; buffers are filled up to the size the interface allows, never beyond.
#include "FeigExports.h"
#include "VendorAnswers.h"
#include "VendorState.h"

#include <algorithm>
#include <cstring>

using namespace fuzz::vendor;

namespace {

void CheckReaderCall(int reader, unsigned char busAddress) {
    FUZZ_CHECK(TheState().feigReaders.count(reader) > 0);
    FUZZ_CHECK(busAddress == 255);
}

// A reply into a buffer of kFeigBufferSize bytes; returns the count of bytes written.
size_t FillReply(unsigned char* buffer) {
    const size_t length = Length(feig::kFeigBufferSize);
    Fill(buffer, length);
    return length;
}

// The words of a block read as the reply carries them (two header bytes, then per block its security
// status and the word high byte first), within the reply length; the word of a block write.
void NoteTagWords(const unsigned char* request, int requestLength, const unsigned char* reply,
                  int replyLength) {
    constexpr uint8_t kReadBlocks = 0x23;
    constexpr uint8_t kWriteBlocks = 0x24;
    if (requestLength < 6 || request[1] != 0x20) {
        return;
    }
    const int bank = request[2];
    const int address = request[3] << 8 | request[4];
    if (request[0] == kReadBlocks) {
        const size_t usable = std::clamp(replyLength, 0, static_cast<int>(feig::kFeigBufferSize));
        for (int i = 0; i < request[5]; ++i) {
            const size_t block = 2 + 3 * static_cast<size_t>(i);
            Deliver(bank, address + i,
                    block + 3 <= usable ? std::optional<int>(reply[block + 1] << 8 | reply[block + 2])
                                        : std::nullopt);
        }
    } else if (request[0] == kWriteBlocks && requestLength >= 9 && request[5] == 1 && request[6] == 2) {
        TheState().lastWrite = WordWrite{bank, address, request[7] << 8 | request[8]};
    }
}

bool IsText(const char* text, size_t most) {
    return text != nullptr && strnlen(text, most) < most;
}

} // namespace

extern "C" {

int FECOM_OpenPort(const char* portNumber) {
    FUZZ_CHECK(IsText(portNumber, 16));
    return GiveOut(TheState().feigPorts);
}

int FECOM_SetPortPara(int port, const char* name, const char* value) {
    FUZZ_CHECK(TheState().feigPorts.count(port) > 0);
    FUZZ_CHECK(IsText(name, 64) && IsText(value, 64));
    return 0;
}

int FECOM_ClosePort(int port) {
    GiveBack(TheState().feigPorts, port);
    return 0;
}

int FEUSB_ScanAndOpen(int scanOption, int deviceId) {
    FUZZ_CHECK((scanOption == 1 || scanOption == 2) && deviceId == 0);
    return GiveOut(TheState().feigDevices);
}

int FEUSB_CloseDevice(int device) {
    GiveBack(TheState().feigDevices, device);
    return 0;
}

int FEISC_NewReader(int portOrDevice) {
    FUZZ_CHECK(TheState().feigPorts.count(portOrDevice) > 0 ||
               TheState().feigDevices.count(portOrDevice) > 0);
    return GiveOut(TheState().feigReaders);
}

int FEISC_DeleteReader(int reader) {
    GiveBack(TheState().feigReaders, reader);
    return 0;
}

static void WriteVersion(char* version) {
    // Any bytes, terminated or not, within the size the interface allows.
    Fill(reinterpret_cast<uint8_t*>(version), Length(feig::kFeigVersionSize));
}

void FEISC_GetDLLVersion(char* version) {
    WriteVersion(version);
}

void FECOM_GetDLLVersion(char* version) {
    WriteVersion(version);
}

void FEUSB_GetDLLVersion(char* version) {
    WriteVersion(version);
}

int FEISC_0x66_ReaderInfo(int reader, unsigned char busAddress, unsigned char mode, unsigned char* info,
                          int dataFormat) {
    CheckReaderCall(reader, busAddress);
    FUZZ_CHECK(mode == 0 && dataFormat == 0);
    const int result = Value();
    FillReply(info);
    return result;
}

int FEISC_0x6A_RFOnOff(int reader, unsigned char busAddress, unsigned char field) {
    CheckReaderCall(reader, busAddress);
    FUZZ_CHECK(field <= 1);
    return Value();
}

int FEISC_0xB0_ISOCmd(int reader, unsigned char busAddress, const unsigned char* request, int requestLength,
                      unsigned char* reply, int* replyLength, int dataFormat) {
    CheckReaderCall(reader, busAddress);
    FUZZ_CHECK(request != nullptr && requestLength >= 1 && dataFormat == 0 && replyLength != nullptr);
    volatile unsigned char sum = 0; // the whole request is read, as the library sends it
    for (int i = 0; i < requestLength; ++i) {
        sum = sum + request[i];
    }
    const int result = Value();
    FillReply(reply);
    // The length the library reports need not be what it wrote: negative or beyond the buffer included.
    *replyLength = Value();
    NoteTagWords(request, requestLength, reply, *replyLength);
    return result;
}

int FEISC_0x81_WriteConfBlock(int reader, unsigned char busAddress, unsigned char block,
                              const unsigned char* data, int dataFormat) {
    CheckReaderCall(reader, busAddress);
    FUZZ_CHECK(block == 5 && data != nullptr && dataFormat == 0);
    volatile unsigned char sum = 0;
    for (size_t i = 0; i < 14; ++i) {
        sum = sum + data[i];
    }
    return Value();
}

int FEISC_0x83_ResetConfBlock(int reader, unsigned char busAddress, unsigned char mode) {
    CheckReaderCall(reader, busAddress);
    FUZZ_CHECK(mode == 0xC0);
    return Value();
}

int FEISC_0x63_CPUReset(int reader, unsigned char busAddress) {
    CheckReaderCall(reader, busAddress);
    return Value();
}

// The frame count as the library reports it (any value); the frame bytes within the buffer.
static int LastFrame(int reader, unsigned char* frame, int dataFormat) {
    FUZZ_CHECK(TheState().feigReaders.count(reader) > 0 && dataFormat == 0);
    const int count = Value();
    Fill(frame, count <= 0 ? 0 : std::min(static_cast<size_t>(count), feig::kFeigBufferSize));
    return count;
}

int FEISC_GetLastSendProt(int reader, unsigned char* frame, int dataFormat) {
    return LastFrame(reader, frame, dataFormat);
}

int FEISC_GetLastRecProt(int reader, unsigned char* frame, int dataFormat) {
    return LastFrame(reader, frame, dataFormat);
}

} // extern "C"
