// Call layer for FEIG's three reader libraries, loaded at run time: FeCom (serial ports), FEUSB (USB devices)
// and FeIsc (the reader protocol). A library or entry point that is not installed is absent: its wrappers
// call nothing and answer as a port or reader that does not open (handle 0) or with kAbsent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FeigInterface.h"
#include "ReaderResults.h"

class CFeigLibrary {
public:
    enum Library { Feisc = 0, Fecom = 1, Feusb = 2 };
    static constexpr int kLibraries = 3;
    // Result of a command whose library or entry point is not installed.
    static constexpr int kAbsent = reader::kResultMissingFunction;
    // Result of a call given a reply buffer smaller than kFeigBufferSize; nothing is called.
    static constexpr int kBufferTooSmall = reader::kResultBufferTooSmall;
    // Every reader command goes to this bus address.
    static constexpr unsigned char kBusAddress = 255;
    static constexpr size_t kConfBlockSize = 14;

    CFeigLibrary();
    ~CFeigLibrary();
    CFeigLibrary(const CFeigLibrary&) = delete;
    CFeigLibrary& operator=(const CFeigLibrary&) = delete;

    static const char* FileName(Library library);
    bool IsLoaded(Library library) const { return m_modules[library] != nullptr; }

    // The library's version text, NUL-terminated and cut to `size`; false (and an empty text) when absent.
    bool DllVersion(Library library, char* version, size_t size);

    int OpenPort(const char* portNumber); // port handle; 0 when absent
    void SetPortPara(int port, const char* name, const char* value);
    void ClosePort(int port);
    int ScanAndOpen(int scanOption, int deviceId); // device handle; 0 when absent
    void CloseDevice(int device);
    int NewReader(int portOrDevice); // reader handle; 0 when absent
    void DeleteReader(int reader);

    // Reader information into `info` (at least kFeigBufferSize bytes).
    int ReaderInfo(int reader, std::span<uint8_t> info);
    int RfOnOff(int reader, bool on);
    // ISO host command; the reply goes to `reply` (at least kFeigBufferSize bytes), its length, cut to the
    // buffer and never negative, to `replyLength`.
    int IsoCommand(int reader, std::span<const uint8_t> request, std::span<uint8_t> reply,
                   int32_t& replyLength);
    int WriteConfBlock(int reader, unsigned char block, const std::array<uint8_t, kConfBlockSize>& data);
    int ResetConfBlock(int reader, unsigned char mode);
    int CpuReset(int reader);

    // The last frames sent to and received from the reader, as the library reports them; empty when none.
    // The bytes stay valid until the next call.
    std::span<const uint8_t> LastSentFrame(int reader);
    std::span<const uint8_t> LastReceivedFrame(int reader);

private:
    std::span<const uint8_t> LastFrame(feig::FeiscGetLastProtFn function, int reader);

    void* m_modules[kLibraries] = {};
    feig::FecomOpenPortFn m_openPort = nullptr;
    feig::FecomSetPortParaFn m_setPortPara = nullptr;
    feig::FecomClosePortFn m_closePort = nullptr;
    feig::FeusbScanAndOpenFn m_scanAndOpen = nullptr;
    feig::FeusbCloseDeviceFn m_closeDevice = nullptr;
    feig::FeiscNewReaderFn m_newReader = nullptr;
    feig::FeiscDeleteReaderFn m_deleteReader = nullptr;
    feig::GetDllVersionFn m_dllVersion[kLibraries] = {};
    feig::FeiscReaderInfoFn m_readerInfo = nullptr;
    feig::FeiscRfOnOffFn m_rfOnOff = nullptr;
    feig::FeiscIsoCmdFn m_isoCmd = nullptr;
    feig::FeiscWriteConfBlockFn m_writeConfBlock = nullptr;
    feig::FeiscResetConfBlockFn m_resetConfBlock = nullptr;
    feig::FeiscCpuResetFn m_cpuReset = nullptr;
    feig::FeiscGetLastProtFn m_lastSendProt = nullptr;
    feig::FeiscGetLastProtFn m_lastRecProt = nullptr;
    std::array<uint8_t, feig::kFeigBufferSize> m_frame{};
};

class CReader;

// What the FEIG backend holds open while a reader is connected: the FeCom port handle (a reader on a COM
// port), the FEUSB device handle (one on USB) and the FeIsc reader handle on either; 0 when not open.
struct FeigHandles {
    int32_t comPort = 0;
    int32_t usbDevice = 0;
    int32_t reader = 0;
    bool onCom = false; // the reader sits on a COM port
};
const FeigHandles& FeigHandlesOf(const CReader& reader);
