// Stand-in for FEIG's serial port library, over the shared simulated reader.

#include "FeigExports.h"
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
