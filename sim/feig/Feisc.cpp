// Stand-in for FEIG's reader protocol library, over the shared simulated reader.

#include "FeigExports.h"
#include "FeigSim.h"

extern "C" {

void FEISC_GetDLLVersion(char* version) {
    feigsim::DllVersion(feigsim::LibraryFeisc, version);
}
// Takes a handle from either the serial or the USB library; both come from the same counter, so no
// flag is needed to tell them apart.
int FEISC_NewReader(int portOrDevice) {
    return feigsim::NewReader(portOrDevice);
}
int FEISC_DeleteReader(int reader) {
    return feigsim::DeleteReader(reader);
}

// The data format is ignored here and in the functions below that take one: data and frames are
// passed as raw bytes.
int FEISC_0x66_ReaderInfo(int reader, unsigned char busAddress, unsigned char mode, unsigned char* info,
                          int /*dataFormat*/) {
    return feigsim::ReaderInfo(reader, busAddress, mode, info);
}

int FEISC_0x6A_RFOnOff(int reader, unsigned char busAddress, unsigned char field) {
    return feigsim::RfOnOff(reader, busAddress, field);
}

// Returns 0 on success, a positive reader status, or a negative library error. On failure
// *replyLength is 0 once the arguments have passed the checks in IsoCommand.
int FEISC_0xB0_ISOCmd(int reader, unsigned char busAddress, const unsigned char* request, int requestLength,
                      unsigned char* reply, int* replyLength, int /*dataFormat*/) {
    return feigsim::IsoCommand(reader, busAddress, request, requestLength, reply, replyLength);
}

// Reads 14 bytes from data, whatever the block number.
int FEISC_0x81_WriteConfBlock(int reader, unsigned char busAddress, unsigned char block,
                              const unsigned char* data, int /*dataFormat*/) {
    return feigsim::WriteConfBlock(reader, busAddress, block, data);
}

int FEISC_0x83_ResetConfBlock(int reader, unsigned char busAddress, unsigned char mode) {
    return feigsim::ResetConfBlock(reader, busAddress, mode);
}

int FEISC_0x63_CPUReset(int reader, unsigned char busAddress) {
    return feigsim::CpuReset(reader, busAddress);
}

// Returns the frame's length in bytes, or a negative error.
int FEISC_GetLastSendProt(int reader, unsigned char* frame, int /*dataFormat*/) {
    return feigsim::LastSentFrame(reader, frame);
}

int FEISC_GetLastRecProt(int reader, unsigned char* frame, int /*dataFormat*/) {
    return feigsim::LastReceivedFrame(reader, frame);
}

} // extern "C"
