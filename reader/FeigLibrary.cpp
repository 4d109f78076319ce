#include "FeigLibrary.h"

#include "LibraryLoader.h"

#include <algorithm>
#include <cstring>
#include <string>

const char* CFeigLibrary::FileName(Library library) {
    const platform::LibraryFileNames& files = platform::LibraryFiles();
    switch (library) {
    case Feisc:
        return files.feisc;
    case Fecom:
        return files.fecom;
    case Feusb:
        return files.feusb;
    }
    return "";
}

CFeigLibrary::CFeigLibrary() {
    for (int i = 0; i < kLibraries; ++i) {
        m_modules[i] = platform::LoadLibraryBesideProgram(FileName(static_cast<Library>(i)));
    }
    void* feisc = m_modules[Feisc];
    void* fecom = m_modules[Fecom];
    void* feusb = m_modules[Feusb];
    BindEntry(fecom, "FECOM_OpenPort", m_openPort);
    BindEntry(fecom, "FECOM_SetPortPara", m_setPortPara);
    BindEntry(fecom, "FECOM_ClosePort", m_closePort);
    BindEntry(feusb, "FEUSB_ScanAndOpen", m_scanAndOpen);
    BindEntry(feusb, "FEUSB_CloseDevice", m_closeDevice);
    BindEntry(feisc, "FEISC_NewReader", m_newReader);
    BindEntry(feisc, "FEISC_DeleteReader", m_deleteReader);
    BindEntry(feisc, "FEISC_GetDLLVersion", m_dllVersion[Feisc]);
    BindEntry(fecom, "FECOM_GetDLLVersion", m_dllVersion[Fecom]);
    BindEntry(feusb, "FEUSB_GetDLLVersion", m_dllVersion[Feusb]);
    BindEntry(feisc, "FEISC_0x66_ReaderInfo", m_readerInfo);
    BindEntry(feisc, "FEISC_0x6A_RFOnOff", m_rfOnOff);
    BindEntry(feisc, "FEISC_0xB0_ISOCmd", m_isoCmd);
    BindEntry(feisc, "FEISC_0x81_WriteConfBlock", m_writeConfBlock);
    BindEntry(feisc, "FEISC_0x83_ResetConfBlock", m_resetConfBlock);
    BindEntry(feisc, "FEISC_0x63_CPUReset", m_cpuReset);
    BindEntry(feisc, "FEISC_GetLastSendProt", m_lastSendProt);
    BindEntry(feisc, "FEISC_GetLastRecProt", m_lastRecProt);
}

CFeigLibrary::~CFeigLibrary() {
    for (void*& module : m_modules) {
        if (module) {
            platform::UnloadDynamicLibrary(module);
            module = nullptr;
        }
    }
}

bool CFeigLibrary::DllVersion(Library library, char* version, size_t size) {
    // With no room even for the terminator, nothing may be written to the caller's buffer.
    if (size == 0) {
        return false;
    }
    version[0] = '\0';
    const feig::GetDllVersionFn function = m_dllVersion[library];
    if (!function) {
        return false;
    }
    // The library is not told a buffer size, so it fills a local of kFeigVersionSize bytes and the
    // text is then cut for the caller. With size 8 and a 12-character version, length is min(12,
    // 7) = 7 and the terminator goes to version[7].
    char text[feig::kFeigVersionSize] = {};
    function(text);
    text[sizeof text - 1] = '\0';
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(version, text, length);
    version[length] = '\0';
    return true;
}

int CFeigLibrary::OpenPort(const char* portNumber) {
    return m_openPort ? m_openPort(portNumber) : 0;
}

void CFeigLibrary::SetPortPara(int port, const char* name, const char* value) {
    if (m_setPortPara) {
        m_setPortPara(port, name, value);
    }
}

void CFeigLibrary::ClosePort(int port) {
    if (m_closePort) {
        m_closePort(port);
    }
}

int CFeigLibrary::ScanAndOpen(int scanOption, int deviceId) {
    return m_scanAndOpen ? m_scanAndOpen(scanOption, deviceId) : 0;
}

void CFeigLibrary::CloseDevice(int device) {
    if (m_closeDevice) {
        m_closeDevice(device);
    }
}

int CFeigLibrary::NewReader(int portOrDevice) {
    return m_newReader ? m_newReader(portOrDevice) : 0;
}

void CFeigLibrary::DeleteReader(int reader) {
    if (m_deleteReader) {
        m_deleteReader(reader);
    }
}

int CFeigLibrary::ReaderInfo(int reader, std::span<uint8_t> info) {
    if (!m_readerInfo) {
        return kAbsent;
    }
    // The call below passes no buffer length, so this test is the only bound on what the library
    // may write.
    if (info.size() < feig::kFeigBufferSize) {
        return kBufferTooSmall;
    }
    return m_readerInfo(reader, kBusAddress, 0, info.data(), 0);
}

int CFeigLibrary::RfOnOff(int reader, bool on) {
    return m_rfOnOff ? m_rfOnOff(reader, kBusAddress, on ? 1 : 0) : kAbsent;
}

int CFeigLibrary::IsoCommand(int reader, std::span<const uint8_t> request, std::span<uint8_t> reply,
                             int32_t& replyLength) {
    // Cleared first so that both early returns report an empty reply instead of a stale length.
    replyLength = 0;
    if (!m_isoCmd) {
        return kAbsent;
    }
    if (reply.size() < feig::kFeigBufferSize) {
        return kBufferTooSmall;
    }
    int length = 0;
    const int result = m_isoCmd(reader, kBusAddress, request.data(), static_cast<int>(request.size()),
                                reply.data(), &length, 0);
    // The length is set whatever the result, so the caller has to check both. A reported -1
    // becomes 0, and a value above kFeigBufferSize is cut to it, which the size test above
    // guarantees is within the reply.
    replyLength = std::clamp(length, 0, static_cast<int>(feig::kFeigBufferSize));
    return result;
}

int CFeigLibrary::WriteConfBlock(int reader, unsigned char block,
                                 const std::array<uint8_t, kConfBlockSize>& data) {
    // No length is passed for the block; the fixed array type makes every caller supply exactly
    // kConfBlockSize bytes.
    return m_writeConfBlock ? m_writeConfBlock(reader, kBusAddress, block, data.data(), 0) : kAbsent;
}

int CFeigLibrary::ResetConfBlock(int reader, unsigned char mode) {
    return m_resetConfBlock ? m_resetConfBlock(reader, kBusAddress, mode) : kAbsent;
}

int CFeigLibrary::CpuReset(int reader) {
    return m_cpuReset ? m_cpuReset(reader, kBusAddress) : kAbsent;
}

// Both public frame getters share m_frame through this method. A caller that wants the sent and
// the received frame must copy the first before asking for the second, or both spans will show the
// later bytes.
std::span<const uint8_t> CFeigLibrary::LastFrame(feig::FeiscGetLastProtFn function, int reader) {
    if (!function) {
        return {};
    }
    const int count = function(reader, m_frame.data(), 0);
    // Zero and negative counts alike become an empty span, so a library error cannot be told from
    // having no frame.
    if (count <= 0) {
        return {};
    }
    // The count is cut to the array, so the span never reaches past m_frame even if the library
    // reports more.
    return {m_frame.data(), std::min(static_cast<size_t>(count), m_frame.size())};
}

std::span<const uint8_t> CFeigLibrary::LastSentFrame(int reader) {
    return LastFrame(m_lastSendProt, reader);
}

std::span<const uint8_t> CFeigLibrary::LastReceivedFrame(int reader) {
    return LastFrame(m_lastRecProt, reader);
}
