/*
 * Builds one connected loopback pair by listening on a port the system picks, connecting to it and
 * accepting once, then closing the listener. Every read on the caller's end goes through TakeIn
 * into pending_, which ReadUntil, ReadToClose, HasSent and DoorClosed share, so bytes one read
 * took ahead stay for the next. Each wait is bounded by LimitMs. The destructor closes only the
 * caller's end.
 */
#include "support/loopback.h"

#include <chrono>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vexil {

namespace {

#ifdef _WIN32
using TRaw = SOCKET;
void CloseRaw(intptr_t s) { closesocket(TRaw(s)); }
#else
using TRaw = int;
void CloseRaw(intptr_t s) { close(TRaw(s)); }
#endif

constexpr int32_t LimitMs = 5000;

// Waits up to ms for the socket to be readable.
bool Readable(intptr_t s, int32_t ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(TRaw(s), &set);
  // Splits ms into seconds and microseconds: 1500 ms gives {1, 500000}.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  // select takes the highest descriptor plus one; Windows ignores that argument.
  return select(int(s) + 1, &set, nullptr, nullptr, &limit) > 0;
}

}  // namespace

TLoopbackPair::TLoopbackPair() {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
#endif
  const TRaw listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 in address lets bind pick a free port; getsockname writes it back into address, which
  // connect then uses.
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  const TRaw peer = socket(AF_INET, SOCK_STREAM, 0);
  ok = ok && connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Accepted only when the connect worked; otherwise the door's end stays -1 and Ok() is false.
  const TRaw door = ok ? accept(listener, nullptr, nullptr) : TRaw(-1);
  CloseRaw(intptr_t(listener));
  peer_ = intptr_t(peer);
  door_ = intptr_t(door);
  // Small writes must go out at once, as a telnet client's keys do.
  int on = 1;
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(door, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  ok_ = ok && door_ != -1;
}

TLoopbackPair::~TLoopbackPair() {
  if (peer_ != -1) CloseRaw(peer_);
}

int32_t TLoopbackPair::DoorHandle() const { return int32_t(door_); }

void TLoopbackPair::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(TRaw(peer_), bytes.data() + sent, int(bytes.size() - sent), 0);
    if (n <= 0) return;
    sent += size_t(n);
  }
  // Waiting here means the door can read the bytes once Send returns. A failed send returns before
  // this wait.
  Readable(door_, LimitMs);
}

int TLoopbackPair::TakeIn(int32_t ms) {
  if (!Readable(peer_, ms)) return 0;
  char block[4096];
  const int n = recv(TRaw(peer_), block, sizeof block, 0);
  // 0 (end of stream) and a failed recv both count as the door's end closed.
  if (n <= 0) return -1;
  pending_.append(block, size_t(n));
  return 1;
}

std::string TLoopbackPair::ReadUntil(const std::string& tail) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (const size_t at = pending_.find(tail); at != std::string::npos) {
      std::string got = pending_.substr(0, at + tail.size());
      pending_.erase(0, at + tail.size());
      return got;
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    // What is left of the 5 s since this call began: after 4200 ms, 800 ms.
    const int32_t left =
        LimitMs - int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
    // On timeout or close, gives all that came even without the tail, and empties pending_.
    if (left <= 0 || TakeIn(left) <= 0) return std::exchange(pending_, {});
  }
}

std::string TLoopbackPair::ReadToClose() {
  const auto start = std::chrono::steady_clock::now();
  // Polls in 100 ms steps until the door's end closes or 5 s pass.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(LimitMs))
    if (TakeIn(100) < 0) break;
  return std::exchange(pending_, {});
}

bool TLoopbackPair::HasSent(const std::string& text) {
  // TakeIn(0) takes only what has already arrived; after a hang-up nothing more is read.
  while (peer_ != -1 && TakeIn(0) > 0) {
  }
  return pending_.find(text) != std::string::npos;
}

bool TLoopbackPair::DoorClosed() {
  for (;;) {
    const int took = TakeIn(LimitMs);
    // Keeps reading into pending_; true at end of stream, false when 5 s bring nothing.
    if (took <= 0) return took < 0;
  }
}

void TLoopbackPair::HangUp() {
  if (peer_ != -1) CloseRaw(peer_);
  peer_ = -1;
  // The door's end sees the end of the stream once the close has arrived.
  if (door_ != -1) Readable(door_, LimitMs);
}

void TLoopbackPair::Reset() {
  if (peer_ != -1) {
    // Linger on with time 0: the close then sends a reset rather than an orderly end.
    const linger abort{1, 0};
    setsockopt(TRaw(peer_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
  }
  HangUp();
}

void TLoopbackPair::SmallBuffers(int32_t bytes) {
  // Shrinks both the door's send buffer and the caller's receive buffer, the two ends of that one
  // direction.
  const int size = bytes;
  setsockopt(TRaw(door_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
  setsockopt(TRaw(peer_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
}

void TLoopbackPair::CloseDoorEnd() {
  if (door_ != -1) CloseRaw(door_);
  door_ = -1;
}

}  // namespace vexil
