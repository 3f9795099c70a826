#include <winsock2.h>

#include "platform/socket.h"

namespace vexil {

namespace {

// Winsock is started at the first socket call, once for the whole process; it stays up until
// the process ends, as sockets adopted from the BBS may be used to the last moment.
bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

SOCKET Os(TSocket s) { return SOCKET(s); }

}  // namespace

TSocket SocketAdopt(int32_t handle) {
  WinsockReady();
  return handle < 0 ? NoSocket : TSocket(handle);
}

bool SocketConnected(TSocket s) {
  if (s == NoSocket || !WinsockReady()) return false;
  int type = 0;
  int size = sizeof type;
  if (getsockopt(Os(s), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) != 0 ||
      type != SOCK_STREAM)
    return false;
  sockaddr_storage peer{};
  int length = sizeof peer;
  return getpeername(Os(s), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

bool SocketSetBlocking(TSocket s, bool blocking) {
  if (!WinsockReady()) return false;
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(Os(s), FIONBIO, &nonBlocking) == 0;
}

int32_t SocketSelect(TSocket s, TSocketEvent event, int32_t ms) {
  if (s == NoSocket || !WinsockReady()) return -1;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Os(s), &set);
  // A failed connection shows in the error set; either way the next call reports it.
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(Os(s), &failed);
  timeval limit{ms < 0 ? 0 : ms / 1000, ms < 0 ? 0 : (ms % 1000) * 1000};
  const int n = select(0, event == seRead ? &set : nullptr, event == seWrite ? &set : nullptr,
                       &failed, &limit);
  if (n == SOCKET_ERROR) return -1;
  return n > 0 ? 1 : 0;
}

int32_t SocketRecv(TSocket s, char* buffer, int32_t length) {
  if (!WinsockReady()) return -1;
  const int n = recv(Os(s), buffer, length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int32_t SocketSend(TSocket s, const char* data, int32_t length) {
  if (!WinsockReady()) return -1;
  const int n = send(Os(s), data, length, 0);
  if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  return n;
}

int32_t SocketSendNoWait(TSocket s, const char* data, int32_t length) {
  // Winsock has no per-call flag for it: the socket is non-blocking for this one send only.
  if (!SocketSetBlocking(s, false)) return -1;
  const int32_t n = SocketSend(s, data, length);
  SocketSetBlocking(s, true);
  return n;
}

void SocketShutdown(TSocket s) {
  if (WinsockReady()) shutdown(Os(s), SD_BOTH);
}

void SocketClose(TSocket s) {
  if (s != NoSocket && WinsockReady()) closesocket(Os(s));
}

}  // namespace vexil
