// Stand-in for FEIG's reader protocol library, over the shared simulated reader.
#include <type_traits>

#include "FeigInterface.h"
#include "FeigSim.h"

extern "C" {

void FEISC_GetDLLVersion(char* version) {
    feigsim::DllVersion(feigsim::LibraryFeisc, version);
}
int FEISC_NewReader(int portOrDevice) {
    return feigsim::NewReader(portOrDevice);
}
int FEISC_DeleteReader(int reader) {
    return feigsim::DeleteReader(reader);
}

int FEISC_0x66_ReaderInfo(int reader, unsigned char busAddress, unsigned char mode, unsigned char* info,
                          int /*dataFormat*/) {
    return feigsim::ReaderInfo(reader, busAddress, mode, info);
}

int FEISC_0x6A_RFOnOff(int reader, unsigned char busAddress, unsigned char field) {
    return feigsim::RfOnOff(reader, busAddress, field);
}

int FEISC_0xB0_ISOCmd(int reader, unsigned char busAddress, const unsigned char* request, int requestLength,
                      unsigned char* reply, int* replyLength, int /*dataFormat*/) {
    return feigsim::IsoCommand(reader, busAddress, request, requestLength, reply, replyLength);
}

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

int FEISC_GetLastSendProt(int reader, unsigned char* frame, int /*dataFormat*/) {
    return feigsim::LastSentFrame(reader, frame);
}

int FEISC_GetLastRecProt(int reader, unsigned char* frame, int /*dataFormat*/) {
    return feigsim::LastReceivedFrame(reader, frame);
}

} // extern "C"

// The exports must match what the application's call layer looks up.
static_assert(std::is_same_v<decltype(&FEISC_GetDLLVersion), feig::GetDllVersionFn>);
static_assert(std::is_same_v<decltype(&FEISC_NewReader), feig::FeiscNewReaderFn>);
static_assert(std::is_same_v<decltype(&FEISC_DeleteReader), feig::FeiscDeleteReaderFn>);
static_assert(std::is_same_v<decltype(&FEISC_0x66_ReaderInfo), feig::FeiscReaderInfoFn>);
static_assert(std::is_same_v<decltype(&FEISC_0x6A_RFOnOff), feig::FeiscRfOnOffFn>);
static_assert(std::is_same_v<decltype(&FEISC_0xB0_ISOCmd), feig::FeiscIsoCmdFn>);
static_assert(std::is_same_v<decltype(&FEISC_0x81_WriteConfBlock), feig::FeiscWriteConfBlockFn>);
static_assert(std::is_same_v<decltype(&FEISC_0x83_ResetConfBlock), feig::FeiscResetConfBlockFn>);
static_assert(std::is_same_v<decltype(&FEISC_0x63_CPUReset), feig::FeiscCpuResetFn>);
static_assert(std::is_same_v<decltype(&FEISC_GetLastSendProt), feig::FeiscGetLastProtFn>);
static_assert(std::is_same_v<decltype(&FEISC_GetLastRecProt), feig::FeiscGetLastProtFn>);
