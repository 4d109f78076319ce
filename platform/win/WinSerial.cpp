#include "WinSerial.h"

#include <algorithm>

namespace platform {

WinSerial::~WinSerial() {
    Close();
}

bool WinSerial::Fail() {
    m_lastError = ::GetLastError();
    return false;
}

int WinSerial::Open(const std::string& device, const SerialSettings& settings) {
    if (IsOpen()) {
        return kAlreadyOpen;
    }
    HANDLE handle = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail();
        return m_lastError == ERROR_ACCESS_DENIED || m_lastError == ERROR_SHARING_VIOLATION ? kInUse
                                                                                            : kOpenFailed;
    }
    m_savedState.DCBlength = sizeof m_savedState;
    if (!::GetCommTimeouts(handle, &m_savedTimeouts) || !::GetCommState(handle, &m_savedState)) {
        // Nothing was changed yet, so nothing is written back.
        Fail();
        ::CloseHandle(handle);
        return kSettingsFailed;
    }
    m_handle = handle;
    m_device = device;
    if (!SetReadWait(kOpenReadWaitMs) || !Apply(settings)) {
        const DWORD error = m_lastError;
        Close();
        m_lastError = error;
        return kSettingsFailed;
    }
    return 0;
}

PortCause WinSerial::CauseOf(int openResult, DWORD error) {
    if (openResult >= 0) {
        return PortCause::Usable;
    }
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
        return PortCause::NoSuchPort;
    case ERROR_ACCESS_DENIED:
        return PortCause::NoPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortCause::Busy;
    default:
        return openResult == kSettingsFailed ? PortCause::NotSerial
               : openResult == kInUse        ? PortCause::Busy
                                             : PortCause::OpenFailed;
    }
}

PortCause WinSerial::Probe(const std::string& device) {
    if (device.empty()) {
        return PortCause::NoSuchPort;
    }
    HANDLE handle = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return CauseOf(kOpenFailed, ::GetLastError());
    }
    DCB state{};
    state.DCBlength = sizeof state;
    const PortCause cause = ::GetCommState(handle, &state) ? PortCause::Usable : PortCause::NotSerial;
    ::CloseHandle(handle);
    return cause;
}

// A COM port that another program holds refuses every other open with "access denied".
std::string WinSerial::NoPermissionText(const std::string& port) {
    return "access to " + port + " is denied: another program may hold it";
}

bool WinSerial::Close() {
    if (!IsOpen()) {
        return false;
    }
    // Written back as far as the port allows; the handle is closed in any case.
    ::SetCommTimeouts(m_handle, &m_savedTimeouts);
    ::SetCommState(m_handle, &m_savedState);
    const bool closed = ::CloseHandle(m_handle) != 0;
    if (!closed) {
        Fail();
    }
    m_handle = INVALID_HANDLE_VALUE;
    m_device.clear();
    return closed;
}

bool WinSerial::Apply(const SerialSettings& settings) {
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(m_handle, &state)) {
        return Fail();
    }
    state.fBinary = TRUE;
    state.fParity = settings.parity != SerialParity::None;
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.fDsrSensitivity = FALSE;
    state.fTXContinueOnXoff = TRUE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fRtsControl = RTS_CONTROL_ENABLE;
    state.fAbortOnError = FALSE;
    state.BaudRate = static_cast<DWORD>(settings.baud);
    state.ByteSize = 8;
    state.Parity = settings.parity == SerialParity::Even  ? EVENPARITY
                   : settings.parity == SerialParity::Odd ? ODDPARITY
                                                          : NOPARITY;
    state.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    return ::SetCommState(m_handle, &state) != 0 || Fail();
}

bool WinSerial::SetBaud(int baud) {
    return Apply({baud, SerialParity::None, 1});
}

bool WinSerial::SetReadWait(DWORD milliseconds) {
    // Interval and multiplier at the maximum: a read returns at once with what has arrived, or waits up to
    // the constant for the first byte. A zero wait needs the plain "return at once" form instead.
    COMMTIMEOUTS timeouts{MAXDWORD, milliseconds > 0 ? MAXDWORD : 0, milliseconds, 1000, 1000};
    if (!::SetCommTimeouts(m_handle, &timeouts)) {
        return Fail();
    }
    m_readWaitMs = milliseconds;
    return true;
}

DWORD WinSerial::Queued() const {
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(m_handle, &errors, &status) ? status.cbInQue : 0;
}

long WinSerial::ReadSome(uint8_t* buffer, size_t max, DWORD waitMs) {
    if (waitMs != m_readWaitMs && !SetReadWait(waitMs)) {
        return -1;
    }
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(max, 1u << 20));
    if (!::ReadFile(m_handle, buffer, want, &got, nullptr)) {
        Fail();
        return -1;
    }
    return static_cast<long>(got);
}

long WinSerial::Read(uint8_t* buffer, size_t max, int timeoutMs) {
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return -1;
    }
    if (max == 0) {
        return 0;
    }
    // What has arrived comes at once. Otherwise the wait is for one byte and the rest of what came with it is
    // taken without waiting: Wine's serial driver, unlike Windows', holds a read of more bytes than have
    // arrived for the whole constant.
    const DWORD queued = Queued();
    if (queued > 0) {
        return ReadSome(buffer, std::min<size_t>(max, queued), 0);
    }
    const long first = ReadSome(buffer, 1, static_cast<DWORD>(std::max(timeoutMs, 0)));
    if (first <= 0 || max == 1) {
        return first;
    }
    const DWORD more = Queued();
    if (more == 0) {
        return first;
    }
    const long rest = ReadSome(buffer + 1, std::min<size_t>(max - 1, more), 0);
    return rest < 0 ? first : first + rest;
}

long WinSerial::Write(const uint8_t* data, size_t length, int /*timeoutMs*/) {
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return -1;
    }
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(length, 1u << 20));
    if (!::WriteFile(m_handle, data, count, &written, nullptr) && written == 0) {
        Fail();
        return -1;
    }
    return static_cast<long>(written);
}

bool WinSerial::Drain() {
    return IsOpen() && (::FlushFileBuffers(m_handle) != 0 || Fail());
}

bool WinSerial::InputWaiting() const {
    return IsOpen() && Queued() > 0;
}

} // namespace platform
