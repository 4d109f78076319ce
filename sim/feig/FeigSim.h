// One simulated FEIG reader with the simulated sensor tag, shared by the stand-in libraries libfeisc.so,
// libfecom.so and libfeusb.so (each a thin export layer over this library).
//
// The simulation is set up through environment variables, read when they are used, so a test may change them
// between calls:
//   FEIGSIM_COM_PORTS       COM port numbers that open, comma-separated (default "1,2,3,4")
//   FEIGSIM_COM_READER      COM port number that a reader is attached to (default: none)
//   FEIGSIM_USB_READERS     number of FEIG readers on USB (default 0)
//   FEIGSIM_READER_TYPE     reader type byte of the reader information, C syntax such as 0x5D (default 0x5E)
//   FEIGSIM_SILENT          "1": the reader never answers; every reader command ends in kErrTimeout
//   FEIGSIM_ISO_FAIL_FIRST  n: the first n ISO commands after the port opened fail with kStatusRfError
//   FEIGSIM_ISO_FAIL_AFTER  k: after k ISO commands have succeeded, every further one fails with
//   kStatusRfError FEIGSIM_TAG_PRESENT     "0": no tag in the field; ISO commands answer kStatusNoTransponder
//   FEIGSIM_TAG_TEMPERATURE tag temperature in degrees Celsius, taken when the port or device opens
//   FEIGSIM_FEISC_VERSION, FEIGSIM_FECOM_VERSION, FEIGSIM_FEUSB_VERSION
//                           version texts of the three libraries (defaults "05.08.02", "02.09.01",
//                           "03.04.00")
// A reader on a COM port answers only with the port set to "Baud" "38400" and "Frame" "8E1". Each open of a
// port or device starts a fresh tag. A silent reader answers at once with kErrTimeout; nothing waits.
#pragma once

#include <cstdint>

namespace feigsim {

// Library results (negative) and reader statuses (positive).
constexpr int kErrNoPort = -1000;
constexpr int kErrUnknownHandle = -1002;
constexpr int kErrTimeout = -1010;
constexpr int kErrParameter = -1020;
constexpr int kErrNoDevice = -1100;
constexpr int kStatusNoTransponder = 0x01;
constexpr int kStatusWriteError = 0x03;
constexpr int kStatusAddressError = 0x04;
constexpr int kStatusUnknownCommand = 0x80;
constexpr int kStatusLengthError = 0x81;
constexpr int kStatusUnsupported = 0x82;
constexpr int kStatusRfError = 0x83;

enum Library { LibraryFeisc, LibraryFecom, LibraryFeusb };

void DllVersion(Library library, char* version);

int OpenComPort(const char* portNumber);
int SetComPortPara(int port, const char* name, const char* value);
int CloseComPort(int port);
int ScanAndOpenUsb(int scanOption, int deviceId);
int CloseUsbDevice(int device);

int NewReader(int portOrDevice);
int DeleteReader(int reader);
// Reader commands. The reader listens on bus address 0 and on the broadcast address 255.
int ReaderInfo(int reader, unsigned char busAddress, unsigned char mode, unsigned char* info);
int RfOnOff(int reader, unsigned char busAddress, unsigned char field);
int IsoCommand(int reader, unsigned char busAddress, const unsigned char* request, int requestLength,
               unsigned char* reply, int* replyLength);
int WriteConfBlock(int reader, unsigned char busAddress, unsigned char block, const unsigned char* data);
int ResetConfBlock(int reader, unsigned char busAddress, unsigned char mode);
int CpuReset(int reader, unsigned char busAddress);
int LastSentFrame(int reader, unsigned char* frame);
int LastReceivedFrame(int reader, unsigned char* frame);

} // namespace feigsim
