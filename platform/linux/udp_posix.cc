#include "platform/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

int Fd(UdpSocket socket) { return static_cast<int>(socket); }

}  // namespace

// Nothing to start on POSIX systems.
bool StartSockets() { return true; }

UdpSocket UdpOpen() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidUdpSocket : fd;
}

bool UdpEnableBroadcast(UdpSocket socket) {
  int on = 1;
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSetReceiveBuffer(UdpSocket socket, int bytes) {
  // Capped by net.core.rmem_max without privileges.
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool UdpBindAny(UdpSocket socket, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  return ::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

long UdpReceive(UdpSocket socket, void* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(Fd(socket), buffer, capacity, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

// shutdown() wakes a blocked recv on Linux even for an unconnected datagram
// socket (it then reports ENOTCONN, which is of no interest here).
void UdpWake(UdpSocket socket) { ::shutdown(Fd(socket), SHUT_RDWR); }

void UdpClose(UdpSocket socket) {
  if (socket != kInvalidUdpSocket) ::close(Fd(socket));
}

}  // namespace platform
