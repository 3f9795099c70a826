// Stream sockets that the program is handed or opens: wait for readiness, receive, send, and
// shut down and close. Blocking sockets throughout; every wait that can last goes through the
// clock (SocketWait) so a fake clock can stand in. In the Windows builds the first call starts
// Winsock; nothing is started before that.
#pragma once

#include <cstdint>

namespace vexil {

// A socket handle of either platform (a descriptor on Linux, a SOCKET on Windows).
using TSocket = intptr_t;
constexpr TSocket NoSocket = -1;

// Takes a handle number passed in by another program (the BBS) for use with the calls below.
TSocket SocketAdopt(int32_t handle);
// Whether the handle is a connected stream socket: a handle number from outside may name a
// terminal, a file or nothing at all.
bool SocketConnected(TSocket s);
// Switches the socket to blocking mode; false when the system refused.
bool SocketSetBlocking(TSocket s, bool blocking);

enum TSocketEvent { seRead, seWrite };

// Polls the socket for the event, waiting at most ms on the real clock (0: just looks).
// 1: ready, or in an error or closed state that the next receive or send reports; 0: nothing
// within ms; -1: the wait failed (the handle is no socket).
int32_t SocketSelect(TSocket s, TSocketEvent event, int32_t ms);
// SocketSelect through the clock in force.
int32_t SocketWait(TSocket s, TSocketEvent event, int32_t ms);
// A signal that ends the program (EndSignalled, platform/process.h) cuts both waits short: they
// give 0 at once. Any other interruption waits on for what is left of ms.

// The peer has closed or broken off the connection, told without waiting and without taking
// anything: also while bytes it sent before are still waiting to be received.
bool SocketPeerGone(TSocket s);

// Receives up to length bytes: the count, 0 when the peer has closed, -1 on failure.
int32_t SocketRecv(TSocket s, char* buffer, int32_t length);
// One send of up to length bytes: the count taken (0 when a non-blocking socket has no room),
// -1 on failure. A send to a connection the peer has dropped fails; it never raises a signal.
int32_t SocketSend(TSocket s, const char* data, int32_t length);

// One send that never waits, whatever the socket's mode: the count taken (0 when the system has
// no room for any of it now), -1 on failure.
int32_t SocketSendNoWait(TSocket s, const char* data, int32_t length);

// Ends both directions of the connection (the peer sees it closed) without freeing the handle.
void SocketShutdown(TSocket s);
void SocketClose(TSocket s);

}  // namespace vexil

// ---- Client connections of the program's own (the league exchange) ----

#include <string>

namespace vexil {

// Opens a TCP connection over IPv4 to host (a name, resolved to its first IPv4 address, or a
// dotted address) and port, waiting at most timeoutMs for it on the real clock. Gives a blocking
// socket, or NoSocket with the reason in error. Name resolution is the system resolver's and
// keeps its own time-outs.
TSocket SocketConnect(const std::string& host, uint16_t port, int32_t timeoutMs,
                      std::string& error);
// Limits every later receive and send on the socket to ms: one that waits longer fails (a
// receive gives -1, a send -1 or 0). False when the system refused the setting.
bool SocketSetTimeouts(TSocket s, int32_t ms);
// The connected peer's IPv4 address in dotted decimal; false when it cannot be had.
bool SocketPeerIPv4(TSocket s, std::string& text);

}  // namespace vexil
