/*
 * Makes loopback TCP sockets for tests: a bound listener kept open, or a port found free and let
 * go at once. The socket calls run through StartSockets (WSAStartup on Windows, nothing elsewhere)
 * and end in CloseHandle. A failed bind, listen or getsockname leaves the port 0.
 */
#include "support/listener.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vexil {

namespace {

#ifdef _WIN32
using TRaw = SOCKET;
void StartSockets() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}
#else
using TRaw = int;
void StartSockets() {}
#endif

// A socket bound to an ephemeral loopback port, listening when backlog >= 0; its port, or 0.
uint16_t BindLoopback(TRaw s, int32_t backlog) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (backlog >= 0 && listen(s, backlog) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 0;
  return ntohs(address.sin_port);
}

}  // namespace

// Binds without listening (backlog -1) and closes the socket right after, so another socket may
// take the port before the caller uses it.
uint16_t FreeLoopbackPort() {
  StartSockets();
  const TRaw s = socket(AF_INET, SOCK_STREAM, 0);
  const uint16_t port = BindLoopback(s, -1);
  TLoopbackListener::CloseHandle(intptr_t(s));
  return port;
}

// socket_ is kept even when binding fails (port_ 0, so Ok() is false); the destructor closes it
// either way.
TLoopbackListener::TLoopbackListener(int32_t backlog) {
  StartSockets();
  const TRaw s = socket(AF_INET, SOCK_STREAM, 0);
  socket_ = intptr_t(s);
  port_ = BindLoopback(s, backlog);
}

TLoopbackListener::~TLoopbackListener() { CloseHandle(socket_); }

intptr_t TLoopbackListener::Accept() {
  const TRaw s = accept(TRaw(socket_), nullptr, nullptr);
#ifdef _WIN32
  return s == INVALID_SOCKET ? -1 : intptr_t(s);
#else
  return s < 0 ? -1 : intptr_t(s);
#endif
}

void TLoopbackListener::CloseHandle(intptr_t handle) {
  // -1 marks no handle (a failed Accept), so closing it does nothing.
  if (handle == -1) return;
#ifdef _WIN32
  closesocket(TRaw(handle));
#else
  close(TRaw(handle));
#endif
}

}  // namespace vexil
