#include "PosixSerial.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

struct SpeedEntry {
    int baud;
    speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

bool PosixSerial::SpeedOf(int baud, speed_t& speed) {
    for (const auto& e : kSpeeds) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

PosixSerial::~PosixSerial() {
    Close();
}

int PosixSerial::Fail(int result) {
    m_lastError = errno;
    return result;
}

int PosixSerial::Open(const std::string& device, const SerialSettings& settings) {
    if (IsOpen()) {
        return kAlreadyOpen;
    }
    if (device.empty()) {
        m_lastError = ENOENT;
        return kOpenFailed;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Fail(kOpenFailed);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = errno;
        ::close(fd);
        return kInUse;
    }
    if (!::isatty(fd) || ::tcgetattr(fd, &m_saved) != 0) {
        m_lastError = errno;
        ::close(fd);
        return kSettingsFailed;
    }
    m_fd = fd;
    m_device = device;
    m_haveSaved = true;
    if (!Apply(settings)) {
        const int error = m_lastError;
        Close();
        m_lastError = error;
        return kSettingsFailed;
    }
    // Modem lines are best effort: pseudo-terminals have none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd, TIOCMBIS, &lines);
    return m_fd;
}

PortCause PosixSerial::CauseOf(int openResult, int error) {
    if (openResult >= 0) {
        return PortCause::Usable;
    }
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortCause::NoSuchPort;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortCause::NoPermission;
    case EBUSY:
    case EWOULDBLOCK:
        return PortCause::Busy;
    case ENOTTY:
    case EISDIR:
        return PortCause::NotSerial;
    default:
        return openResult == kSettingsFailed ? PortCause::NotSerial
               : openResult == kInUse        ? PortCause::Busy
                                             : PortCause::OpenFailed;
    }
}

std::string PosixSerial::NoPermissionText(const std::string& port) {
    return "no permission to open " + port +
           ": the user must be in the dialout group (sudo usermod -aG dialout $USER, then log in again)";
}

PortCause PosixSerial::Probe(const std::string& device) {
    if (device.empty()) {
        return PortCause::NoSuchPort;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return CauseOf(kOpenFailed, errno);
    }
    PortCause cause = PortCause::Usable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        cause = CauseOf(kInUse, errno);
    } else if (!::isatty(fd)) {
        cause = PortCause::NotSerial;
    }
    ::close(fd);
    return cause;
}

bool PosixSerial::Apply(const SerialSettings& settings) {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return false;
    }
    speed_t speed;
    if (!SpeedOf(settings.baud, speed) || (settings.stopBits != 1 && settings.stopBits != 2)) {
        m_lastError = EINVAL;
        return false;
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        return Fail(false);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.parity != SerialParity::None) {
        tio.c_cflag |= PARENB;
        if (settings.parity == SerialParity::Odd) {
            tio.c_cflag |= PARODD;
        }
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        return Fail(false);
    }
    return true;
}

bool PosixSerial::SetBaud(int baud) {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return false;
    }
    speed_t speed;
    termios tio{};
    if (!SpeedOf(baud, speed)) {
        m_lastError = EINVAL;
        return false;
    }
    if (::tcgetattr(m_fd, &tio) != 0) {
        return Fail(false);
    }
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= CS8;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        return Fail(false);
    }
    return true;
}

bool PosixSerial::Close() {
    if (!IsOpen()) {
        return false;
    }
    if (m_haveSaved) {
        ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    const bool closed = ::close(m_fd) == 0;
    if (!closed) {
        m_lastError = errno;
    }
    m_fd = -1;
    m_haveSaved = false;
    m_device.clear();
    return closed;
}

long PosixSerial::ReadAvailable(uint8_t* buffer, size_t max) {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return -1;
    }
    if (max == 0) {
        return 0;
    }
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, max);
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        return Fail(-1);
    }
}

long PosixSerial::Read(uint8_t* buffer, size_t max, int timeoutMs) {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    while (true) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(-1);
        }
        if (ready == 0) {
            return 0;
        }
        if (p.revents & (POLLERR | POLLNVAL)) {
            m_lastError = EIO;
            return -1;
        }
        // POLLHUP with data pending still reads the data; without data the read reports the error.
        const long n = ReadAvailable(buffer, max);
        if (n != 0 || Remaining(deadline) == 0) {
            return n;
        }
    }
}

long PosixSerial::Write(const uint8_t* data, size_t length, int timeoutMs) {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(m_fd, data + written, length - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = errno;
            return written > 0 ? static_cast<long>(written) : -1;
        }
        pollfd p{m_fd, POLLOUT, 0};
        const int left = Remaining(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0) {
            m_lastError = ETIMEDOUT;
            break;
        }
        if (p.revents & (POLLERR | POLLNVAL | POLLHUP)) {
            m_lastError = EIO;
            return written > 0 ? static_cast<long>(written) : -1;
        }
    }
    return static_cast<long>(written);
}

bool PosixSerial::InputWaiting() const {
    if (!IsOpen()) {
        return false;
    }
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool PosixSerial::Drain() {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return false;
    }
    while (::tcdrain(m_fd) != 0) {
        if (errno != EINTR) {
            return Fail(false);
        }
    }
    return true;
}

bool PosixSerial::FlushInput() {
    if (!IsOpen()) {
        m_lastError = EBADF;
        return false;
    }
    return ::tcflush(m_fd, TCIFLUSH) == 0 || Fail(false);
}

} // namespace platform
