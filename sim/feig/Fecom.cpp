// Stand-in for FEIG's serial port library, over the shared simulated reader.
#include <type_traits>

#include "FeigInterface.h"
#include "FeigSim.h"

extern "C" {

void FECOM_GetDLLVersion(char* version) {
    feigsim::DllVersion(feigsim::LibraryFecom, version);
}
int FECOM_OpenPort(const char* portNumber) {
    return feigsim::OpenComPort(portNumber);
}
int FECOM_SetPortPara(int port, const char* name, const char* value) {
    return feigsim::SetComPortPara(port, name, value);
}
int FECOM_ClosePort(int port) {
    return feigsim::CloseComPort(port);
}

} // extern "C"

static_assert(std::is_same_v<decltype(&FECOM_GetDLLVersion), feig::GetDllVersionFn>);
static_assert(std::is_same_v<decltype(&FECOM_OpenPort), feig::FecomOpenPortFn>);
static_assert(std::is_same_v<decltype(&FECOM_SetPortPara), feig::FecomSetPortParaFn>);
static_assert(std::is_same_v<decltype(&FECOM_ClosePort), feig::FecomClosePortFn>);
