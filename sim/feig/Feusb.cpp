// Stand-in for FEIG's USB library, over the shared simulated reader.

#include "FeigExports.h"
#include "FeigSim.h"

extern "C" {

void FEUSB_GetDLLVersion(char* version) {
    feigsim::DllVersion(feigsim::LibraryFeusb, version);
}
int FEUSB_ScanAndOpen(int scanOption, int deviceId) {
    return feigsim::ScanAndOpenUsb(scanOption, deviceId);
}
int FEUSB_CloseDevice(int device) {
    return feigsim::CloseUsbDevice(device);
}

} // extern "C"
