#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"

namespace vexil {

TSocket SocketAdopt(int32_t handle) { return handle < 0 ? NoSocket : TSocket(handle); }

bool SocketConnected(TSocket s) {
  if (s < 0) return false;
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(int(s), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
    return false;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(int(s), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

bool SocketSetBlocking(TSocket s, bool blocking) {
  const int flags = fcntl(int(s), F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return wanted == flags || fcntl(int(s), F_SETFL, wanted) == 0;
}

int32_t SocketSelect(TSocket s, TSocketEvent event, int32_t ms) {
  if (s < 0) return -1;
  // poll rather than select: a handle number above FD_SETSIZE must not write past an fd_set.
  pollfd p{int(s), short(event == seRead ? POLLIN : POLLOUT), 0};
  int n;
  do {
    n = poll(&p, 1, ms < 0 ? 0 : ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || (n > 0 && (p.revents & POLLNVAL))) return -1;
  return n > 0 ? 1 : 0;
}

int32_t SocketRecv(TSocket s, char* buffer, int32_t length) {
  ssize_t n;
  do {
    n = recv(int(s), buffer, size_t(length), 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : int32_t(n);
}

namespace {

int32_t SendWith(TSocket s, const char* data, int32_t length, int flags) {
#ifdef MSG_NOSIGNAL
  // A caller who hung up must show as a lost carrier, not end the process with SIGPIPE.
  flags |= MSG_NOSIGNAL;
#endif
  ssize_t n;
  do {
    n = send(int(s), data, size_t(length), flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return int32_t(n);
}

}  // namespace

int32_t SocketSend(TSocket s, const char* data, int32_t length) {
  return SendWith(s, data, length, 0);
}

int32_t SocketSendNoWait(TSocket s, const char* data, int32_t length) {
  return SendWith(s, data, length, MSG_DONTWAIT);
}

void SocketShutdown(TSocket s) { shutdown(int(s), SHUT_RDWR); }

void SocketClose(TSocket s) {
  if (s >= 0) close(int(s));
}

}  // namespace vexil
