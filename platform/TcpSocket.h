// A TCP stream socket of this platform: POSIX sockets, or Winsock on Windows. Both offer the same calls, so
// that the library's TCP link is written once. Sockets are non-blocking; sending never raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A socket handle of either system (a Winsock handle is pointer-sized); kNoSocket is none.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Starts the system's socket calls once per process (Winsock); false when they cannot be used.
bool SocketsStarted();
// The IPv4 address of `host` (dotted, or a name resolved to its first IPv4 address) in network byte order.
bool ResolveIpv4(const char* host, uint32_t& address);
// An IPv4 stream connection with Nagle's delay off, or kNoSocket when the peer does not accept within
// timeoutMs. `address` is in network byte order.
SocketHandle ConnectTcp(uint32_t address, uint16_t port, int timeoutMs);
// Ends every wait on the socket at once, in any thread; the handle stays valid until CloseSocket.
void ShutdownSocket(SocketHandle socket);
// True when the handle was released without error.
bool CloseSocket(SocketHandle socket);

// Waits up to timeoutMs for input (or the peer's end, or a failure) to read.
bool WaitReadable(SocketHandle socket, int timeoutMs);
// Waits up to timeoutMs for room to send.
void WaitWritable(SocketHandle socket, int timeoutMs);

// The bytes received (> 0); 0 when nothing can be read just now (would block, interrupted); negative when the
// peer closed or the socket failed.
long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size);
// The bytes sent (> 0); 0 when there is no room just now; negative when the socket failed.
long SendSome(SocketHandle socket, const uint8_t* data, size_t size);

} // namespace platform
