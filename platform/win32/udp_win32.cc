// The caller-ID socket on Winsock 2.2. A receive waits on two events, the
// socket's and a wake event of its own, so that UdpWake can end it from
// another thread (shutdown does not wake a datagram socket here).
#include "platform/win32/windows_api.h"

#include <map>
#include <mutex>

#include "platform/udp.h"

namespace platform {
namespace {

struct Events {
  WSAEVENT readable = WSA_INVALID_EVENT;
  HANDLE wake = nullptr;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<UdpSocket, Events>& Table() {
  static auto& table = *new std::map<UdpSocket, Events>();
  return table;
}

SOCKET Native(UdpSocket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

bool StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

UdpSocket UdpOpen() {
  if (!StartSockets()) return kInvalidUdpSocket;
  SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kInvalidUdpSocket;
  Events events;
  events.readable = WSACreateEvent();
  events.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (events.readable == WSA_INVALID_EVENT || !events.wake ||
      WSAEventSelect(s, events.readable, FD_READ) == SOCKET_ERROR) {
    if (events.readable != WSA_INVALID_EVENT) WSACloseEvent(events.readable);
    if (events.wake) CloseHandle(events.wake);
    closesocket(s);
    return kInvalidUdpSocket;
  }
  const UdpSocket socket = static_cast<UdpSocket>(s);
  std::lock_guard<std::mutex> hold(Lock());
  Table()[socket] = events;
  return socket;
}

bool UdpEnableBroadcast(UdpSocket socket) {
  BOOL on = TRUE;
  return setsockopt(Native(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool UdpSetReceiveBuffer(UdpSocket socket, int bytes) {
  return setsockopt(Native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

bool UdpBindAny(UdpSocket socket, uint16_t port) {
  // Without this another program could bind the port over ours.
  BOOL exclusive = TRUE;
  setsockopt(Native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  return bind(Native(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

long UdpReceive(UdpSocket socket, void* buffer, size_t capacity) {
  Events events;
  {
    std::lock_guard<std::mutex> hold(Lock());
    auto it = Table().find(socket);
    if (it == Table().end()) return -1;
    events = it->second;
  }
  const int size = static_cast<int>(std::min<size_t>(capacity, 0x7fffffff));
  for (;;) {
    if (WaitForSingleObject(events.wake, 0) == WAIT_OBJECT_0) return 0;
    const int n = recv(Native(socket), static_cast<char*>(buffer), size, 0);
    if (n >= 0) return n;
    const int error = WSAGetLastError();
    // A datagram longer than the buffer: what fitted is kept, the rest dropped.
    if (error == WSAEMSGSIZE) return size;
    // The event select made the socket non-blocking: wait for the next one.
    if (error != WSAEWOULDBLOCK) return -1;
    WSAResetEvent(events.readable);
    // A datagram may have come between recv and the reset: look once more.
    const int again = recv(Native(socket), static_cast<char*>(buffer), size, MSG_PEEK);
    if (again >= 0 || WSAGetLastError() == WSAEMSGSIZE) continue;
    HANDLE both[] = {events.wake, events.readable};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_FAILED) return -1;
  }
}

void UdpWake(UdpSocket socket) {
  std::lock_guard<std::mutex> hold(Lock());
  auto it = Table().find(socket);
  if (it != Table().end()) SetEvent(it->second.wake);
}

void UdpClose(UdpSocket socket) {
  if (socket == kInvalidUdpSocket) return;
  Events events;
  {
    std::lock_guard<std::mutex> hold(Lock());
    auto it = Table().find(socket);
    if (it != Table().end()) {
      events = it->second;
      Table().erase(it);
    }
  }
  closesocket(Native(socket));
  if (events.readable != WSA_INVALID_EVENT) WSACloseEvent(events.readable);
  if (events.wake) CloseHandle(events.wake);
}

}  // namespace platform
