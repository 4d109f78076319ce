// Stand-in for the outside radio library libmoxlib.so. Each radio is a TCP connection to a simulated reader
// on the loopback address, so frames sent by radio reach the reader like any other link.
//   MOXLIB_STANDIN_INIT    result of MoxLib_Init (default 0: ready)
//   MOXLIB_STANDIN_RADIOS  number of attached radios (default 1)
//   MOXLIB_STANDIN_PORT    TCP port of the simulated reader that the radios reach
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#define MOXLIB_API extern "C" __attribute__((visibility("default")))

namespace {

int g_socket = -1;

int32_t EnvInt(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : fallback;
}

void Disconnect() {
    if (g_socket >= 0) {
        ::close(g_socket);
        g_socket = -1;
    }
}

} // namespace

MOXLIB_API int32_t MoxLib_Init() {
    return EnvInt("MOXLIB_STANDIN_INIT", 0);
}

MOXLIB_API int32_t MoxLib_AttachedRadios(int32_t* count) {
    if (count != nullptr) {
        *count = EnvInt("MOXLIB_STANDIN_RADIOS", 1);
    }
    return 0;
}

MOXLIB_API int32_t MoxLib_SelRadio(int32_t radio) {
    Disconnect();
    if (radio < 1 || radio > EnvInt("MOXLIB_STANDIN_RADIOS", 1)) {
        return 1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(EnvInt("MOXLIB_STANDIN_PORT", 0)));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return 2;
    }
    g_socket = fd;
    return 0;
}

MOXLIB_API int32_t MoxLib_CloseRadio(int32_t /*radio*/) {
    const bool wasOpen = g_socket >= 0;
    Disconnect();
    return wasOpen ? 0 : 1;
}

MOXLIB_API int32_t MoxLib_SendData(const uint8_t* data, int32_t count) {
    if (g_socket < 0 || data == nullptr || count < 0) {
        return 1;
    }
    return ::send(g_socket, data, static_cast<size_t>(count), MSG_NOSIGNAL) == count ? 0 : 1;
}

MOXLIB_API int32_t MoxLib_NewDataAvailable(uint32_t* count) {
    int waiting = 0;
    if (g_socket >= 0) {
        ::ioctl(g_socket, FIONREAD, &waiting);
    }
    if (count != nullptr) {
        *count = static_cast<uint32_t>(waiting);
    }
    return 0;
}

MOXLIB_API int32_t MoxLib_ReceiveData(uint8_t* buffer, uint32_t count) {
    uint32_t got = 0;
    while (g_socket >= 0 && buffer != nullptr && got < count) {
        const ssize_t n = ::recv(g_socket, buffer + got, count - got, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            return 1;
        }
        got += n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    return 0;
}

MOXLIB_API int32_t MoxLib_Close() {
    Disconnect();
    return 0;
}
