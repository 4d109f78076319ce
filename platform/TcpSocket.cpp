#include "TcpSocket.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

bool SocketsStarted() {
    return true;
}

SocketHandle ConnectTcp(uint32_t address, uint16_t port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return kNoSocket;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&p, 1, timeoutMs) > 0 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        ::close(fd);
        return kNoSocket;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

bool CloseSocket(SocketHandle socket) {
    return ::close(static_cast<int>(socket)) == 0;
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void WaitWritable(SocketHandle socket, int timeoutMs) {
    pollfd p{static_cast<int>(socket), POLLOUT, 0};
    ::poll(&p, 1, timeoutMs);
}

long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size) {
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
    if (n > 0) {
        return static_cast<long>(n);
    }
    return n < 0 && (errno == EINTR || WouldBlock()) ? 0 : -1;
}

long SendSome(SocketHandle socket, const uint8_t* data, size_t size) {
    ssize_t n;
    do {
        n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        return static_cast<long>(n);
    }
    return n < 0 && WouldBlock() ? 0 : -1;
}

} // namespace platform
