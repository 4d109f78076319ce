// Winsock is started once per process, asking for version 2.0 or later.
#include "TcpSocket.h"

#include <climits>
#include <mutex>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

namespace {

SOCKET AsSocket(SocketHandle handle) {
    return static_cast<SOCKET>(handle);
}

// Waits up to timeoutMs for room to send; a failed connection ends the wait as not writable.
bool Writable(SOCKET s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, nullptr, &set, &failed, &wait) > 0 && FD_ISSET(s, &set);
}

bool Interrupted(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

} // namespace

bool SocketsStarted() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 0), &data) == 0;
    });
    return started;
}

SocketHandle ConnectTcp(uint32_t address, uint16_t port, int timeoutMs) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return kNoSocket;
    }
    u_long nonBlocking = 1;
    bool connected = ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (connected && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        int error = 0;
        int length = sizeof error;
        connected = ::WSAGetLastError() == WSAEWOULDBLOCK && Writable(s, timeoutMs) &&
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
                    error == 0;
    }
    if (!connected) {
        ::closesocket(s);
        return kNoSocket;
    }
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<SocketHandle>(s);
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(AsSocket(socket), SD_BOTH);
}

bool CloseSocket(SocketHandle socket) {
    return ::closesocket(AsSocket(socket)) == 0;
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(AsSocket(socket), &set);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &wait) > 0;
}

void WaitWritable(SocketHandle socket, int timeoutMs) {
    Writable(AsSocket(socket), timeoutMs);
}

long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size) {
    const int piece = static_cast<int>(size < INT_MAX ? size : INT_MAX);
    const int n = ::recv(AsSocket(socket), reinterpret_cast<char*>(buffer), piece, 0);
    if (n > 0) {
        return n;
    }
    return n < 0 && Interrupted(::WSAGetLastError()) ? 0 : -1;
}

long SendSome(SocketHandle socket, const uint8_t* data, size_t size) {
    const int piece = static_cast<int>(size < INT_MAX ? size : INT_MAX);
    const int n = ::send(AsSocket(socket), reinterpret_cast<const char*>(data), piece, 0);
    if (n > 0) {
        return n;
    }
    return n < 0 && Interrupted(::WSAGetLastError()) ? 0 : -1;
}

} // namespace platform
