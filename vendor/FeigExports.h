// The entry points a FEIG library file exports, declared with the types the application's call layer calls
// them by: a library that includes this and defines one with another type does not compile.
#pragma once

#include <type_traits>

#include "FeigInterface.h"

extern "C" {
std::remove_pointer_t<feig::FecomOpenPortFn> FECOM_OpenPort;
std::remove_pointer_t<feig::FecomSetPortParaFn> FECOM_SetPortPara;
std::remove_pointer_t<feig::FecomClosePortFn> FECOM_ClosePort;
std::remove_pointer_t<feig::GetDllVersionFn> FECOM_GetDLLVersion;
std::remove_pointer_t<feig::FeusbScanAndOpenFn> FEUSB_ScanAndOpen;
std::remove_pointer_t<feig::FeusbCloseDeviceFn> FEUSB_CloseDevice;
std::remove_pointer_t<feig::GetDllVersionFn> FEUSB_GetDLLVersion;
std::remove_pointer_t<feig::FeiscNewReaderFn> FEISC_NewReader;
std::remove_pointer_t<feig::FeiscDeleteReaderFn> FEISC_DeleteReader;
std::remove_pointer_t<feig::GetDllVersionFn> FEISC_GetDLLVersion;
std::remove_pointer_t<feig::FeiscReaderInfoFn> FEISC_0x66_ReaderInfo;
std::remove_pointer_t<feig::FeiscRfOnOffFn> FEISC_0x6A_RFOnOff;
std::remove_pointer_t<feig::FeiscIsoCmdFn> FEISC_0xB0_ISOCmd;
std::remove_pointer_t<feig::FeiscWriteConfBlockFn> FEISC_0x81_WriteConfBlock;
std::remove_pointer_t<feig::FeiscResetConfBlockFn> FEISC_0x83_ResetConfBlock;
std::remove_pointer_t<feig::FeiscCpuResetFn> FEISC_0x63_CPUReset;
std::remove_pointer_t<feig::FeiscGetLastProtFn> FEISC_GetLastSendProt;
std::remove_pointer_t<feig::FeiscGetLastProtFn> FEISC_GetLastRecProt;
}
