#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/process.h"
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
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(ms < 0 ? 0 : ms);
  int n;
  for (;;) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    n = poll(&p, 1, left > 0 ? int(left) : 0);
    if (n >= 0 || errno != EINTR) break;
    // The signal may have been the one that ends the visit: that must not wait out a send's
    // stall bound.
    if (EndSignalled()) return 0;
  }
  if (n < 0 || (n > 0 && (p.revents & POLLNVAL))) return -1;
  return n > 0 ? 1 : 0;
}

bool SocketPeerGone(TSocket s) {
  if (s < 0) return false;
  // POLLRDHUP tells the peer's close apart from data still waiting to be read.
  pollfd p{int(s), short(POLLRDHUP), 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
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

// ---- Client connections of the program's own (the league exchange) ----

#include <netdb.h>
#include <netinet/in.h>
#include <string.h>

#include <chrono>

namespace vexil {

std::string DottedIPv4(uint32_t address);  // in the shared body

namespace {

bool ResolveIPv4(const std::string& host, in_addr& address, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    error = rc == EAI_SYSTEM ? strerror(errno) : gai_strerror(rc);
    if (found) freeaddrinfo(found);
    return false;
  }
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Waits for a non-blocking connect to finish; the errno of its outcome (0: connected).
int FinishConnect(int fd, int32_t timeoutMs) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    pollfd p{fd, POLLOUT, 0};
    const int n = poll(&p, 1, left > 0 ? int(left) : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ETIMEDOUT;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
    return failure;
  }
}

}  // namespace

TSocket SocketConnect(const std::string& host, uint16_t port, int32_t timeoutMs,
                      std::string& error) {
  error.clear();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!ResolveIPv4(host, address.sin_addr, error)) return NoSocket;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = strerror(errno);
    return NoSocket;
  }
  // Non-blocking only while connecting, so the wait for the peer has a limit of our own.
  int failure = 0;
  if (!SocketSetBlocking(fd, false)) {
    failure = errno;
  } else if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failure = errno == EINPROGRESS || errno == EINTR ? FinishConnect(fd, timeoutMs) : errno;
  }
  if (failure == 0 && !SocketSetBlocking(fd, true)) failure = errno;
  if (failure != 0) {
    error = strerror(failure);
    close(fd);
    return NoSocket;
  }
  return TSocket(fd);
}

bool SocketSetTimeouts(TSocket s, int32_t ms) {
  if (s < 0) return false;
  // A limit of 0 would mean none at all.
  if (ms < 1) ms = 1;
  timeval limit{};
  limit.tv_sec = ms / 1000;
  limit.tv_usec = (ms % 1000) * 1000;
  const bool in = setsockopt(int(s), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
  const bool out = setsockopt(int(s), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
  return in && out;
}

bool SocketPeerIPv4(TSocket s, std::string& text) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (s < 0 || getpeername(int(s), reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
      peer.sin_family != AF_INET)
    return false;
  text = DottedIPv4(ntohl(peer.sin_addr.s_addr));
  return true;
}

}  // namespace vexil
