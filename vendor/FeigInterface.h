// FEIG's three reader libraries as they export their functions: FeCom (serial ports), FEUSB (USB devices) and
// FeIsc (the reader protocol), loaded by file name (platform::LibraryFiles). Shared by the application's call
// layer and the stand-ins that tests load in their place.
#pragma once

#include <cstddef>

namespace feig {

// The entry points as the FEIG libraries export them (C linkage). Handles are ints, 1 or more when valid.
// Reply and frame buffers passed to the libraries hold kFeigBufferSize bytes and the libraries write no more;
// version texts are written into kFeigVersionSize bytes, NUL included.
constexpr size_t kFeigBufferSize = 4096;
constexpr size_t kFeigVersionSize = 256;

using FecomOpenPortFn = int (*)(const char* portNumber);
using FecomSetPortParaFn = int (*)(int port, const char* name, const char* value);
using FecomClosePortFn = int (*)(int port);
using FeusbScanAndOpenFn = int (*)(int scanOption, int deviceId);
using FeusbCloseDeviceFn = int (*)(int device);
using FeiscNewReaderFn = int (*)(int portOrDevice);
using FeiscDeleteReaderFn = int (*)(int reader);
using GetDllVersionFn = void (*)(char* version);
using FeiscReaderInfoFn = int (*)(int reader, unsigned char busAddress, unsigned char mode,
                                  unsigned char* info, int dataFormat);
using FeiscRfOnOffFn = int (*)(int reader, unsigned char busAddress, unsigned char field);
using FeiscIsoCmdFn = int (*)(int reader, unsigned char busAddress, const unsigned char* request,
                              int requestLength, unsigned char* reply, int* replyLength, int dataFormat);
using FeiscWriteConfBlockFn = int (*)(int reader, unsigned char busAddress, unsigned char block,
                                      const unsigned char* data, int dataFormat);
using FeiscResetConfBlockFn = int (*)(int reader, unsigned char busAddress, unsigned char mode);
using FeiscCpuResetFn = int (*)(int reader, unsigned char busAddress);
using FeiscGetLastProtFn = int (*)(int reader, unsigned char* frame, int dataFormat);
} // namespace feig
