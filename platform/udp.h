// A blocking IPv4 UDP socket, as the caller-ID listener uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A descriptor on Linux, a Winsock SOCKET (pointer-sized, unsigned) on
// Windows: an integer that holds either, INVALID_SOCKET as -1.
using UdpSocket = std::intptr_t;
inline constexpr UdpSocket kInvalidUdpSocket = -1;

// Readies the socket layer before first use; false when it cannot.
bool StartSockets();

// A new blocking IPv4 datagram socket, or kInvalidUdpSocket.
UdpSocket UdpOpen();
// Lets the socket receive broadcasts (SO_BROADCAST = 1).
bool UdpEnableBroadcast(UdpSocket socket);
// Asks for a receive queue of this many bytes (the system may give less);
// false when it refuses outright.
bool UdpSetReceiveBuffer(UdpSocket socket, int bytes);
// Binds to 0.0.0.0:port; false when the port is taken or not allowed.
bool UdpBindAny(UdpSocket socket, uint16_t port);
// Waits for one datagram and copies at most capacity bytes of it (the rest of
// it is dropped). Returns the bytes copied, 0 after UdpWake, -1 on failure.
long UdpReceive(UdpSocket socket, void* buffer, size_t capacity);
// Makes a UdpReceive that is waiting, and every later one, return at once.
// Safe to call from another thread while the socket is open.
void UdpWake(UdpSocket socket);
void UdpClose(UdpSocket socket);

}  // namespace platform
