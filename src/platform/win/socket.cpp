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

// The most one send that must not wait hands over: no more than a socket with any room at all
// takes at once.
constexpr int32_t SendBlock = 1024;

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
  // The socket's mode is left as it is: a BBS may have tied the socket to an event, which keeps
  // it non-blocking and refuses every change of mode. A socket with room takes a send of a
  // block at once whatever its mode (a blocking one buffers it all), and one without room is
  // not sent to.
  const int32_t ready = SocketSelect(s, seWrite, 0);
  if (ready <= 0) return ready;
  return SocketSend(s, data, length < SendBlock ? length : SendBlock);
}

bool SocketPeerGone(TSocket s) {
  if (s == NoSocket || !WinsockReady()) return false;
  WSAPOLLFD p{};
  p.fd = Os(s);
  p.events = POLLRDNORM;
  return WSAPoll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SocketShutdown(TSocket s) {
  if (WinsockReady()) shutdown(Os(s), SD_BOTH);
}

void SocketClose(TSocket s) {
  if (s != NoSocket && WinsockReady()) closesocket(Os(s));
}

}  // namespace vexil

// ---- Client connections of the program's own (the league exchange) ----

#include <ws2tcpip.h>

namespace vexil {

std::string DottedIPv4(uint32_t address);  // in the shared body

namespace {

std::string WinsockErrorText(int code) {
  switch (code) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAENETUNREACH: return "network unreachable";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAHOST_NOT_FOUND: return "host not found";
    case WSATRY_AGAIN: return "host not found (try again)";
    case WSANO_DATA: return "host has no address";
    default: return "Winsock error " + std::to_string(code);
  }
}

bool ResolveIPv4(const std::string& host, in_addr& address, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    error = WinsockErrorText(rc != 0 ? rc : WSANO_DATA);
    if (found) freeaddrinfo(found);
    return false;
  }
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Waits for a non-blocking connect to finish; the Winsock error of its outcome (0: connected).
int FinishConnect(SOCKET s, int32_t timeoutMs) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  // A refused or failed connection shows in the error set, not the write set.
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  const int32_t ms = timeoutMs < 0 ? 0 : timeoutMs;
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int n = select(0, nullptr, &writable, &failed, &limit);
  if (n == SOCKET_ERROR) return WSAGetLastError();
  if (n == 0) return WSAETIMEDOUT;
  int failure = 0;
  int size = sizeof failure;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0)
    return WSAGetLastError();
  if (failure == 0 && FD_ISSET(s, &failed)) failure = WSAECONNREFUSED;
  return failure;
}

}  // namespace

TSocket SocketConnect(const std::string& host, uint16_t port, int32_t timeoutMs,
                      std::string& error) {
  error.clear();
  if (!WinsockReady()) {
    error = "Winsock did not start";
    return NoSocket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!ResolveIPv4(host, address.sin_addr, error)) return NoSocket;
  const SOCKET s = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = WinsockErrorText(WSAGetLastError());
    return NoSocket;
  }
  // Non-blocking only while connecting, so the wait for the peer has a limit of our own.
  int failure = 0;
  if (!SocketSetBlocking(TSocket(s), false)) {
    failure = WSAGetLastError();
  } else if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failure = WSAGetLastError();
    if (failure == WSAEWOULDBLOCK) failure = FinishConnect(s, timeoutMs);
  }
  if (failure == 0 && !SocketSetBlocking(TSocket(s), true)) failure = WSAGetLastError();
  if (failure != 0) {
    error = WinsockErrorText(failure);
    closesocket(s);
    return NoSocket;
  }
  return TSocket(s);
}

bool SocketSetTimeouts(TSocket s, int32_t ms) {
  if (s == NoSocket || !WinsockReady()) return false;
  // A limit of 0 would mean none at all.
  const DWORD limit = ms < 1 ? 1 : DWORD(ms);
  const char* value = reinterpret_cast<const char*>(&limit);
  const bool in = setsockopt(Os(s), SOL_SOCKET, SO_RCVTIMEO, value, sizeof limit) == 0;
  const bool out = setsockopt(Os(s), SOL_SOCKET, SO_SNDTIMEO, value, sizeof limit) == 0;
  return in && out;
}

bool SocketPeerIPv4(TSocket s, std::string& text) {
  if (s == NoSocket || !WinsockReady()) return false;
  sockaddr_in peer{};
  int size = sizeof peer;
  if (getpeername(Os(s), reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
      peer.sin_family != AF_INET)
    return false;
  text = DottedIPv4(ntohl(peer.sin_addr.s_addr));
  return true;
}

}  // namespace vexil
