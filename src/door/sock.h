// The caller's telnet link: the connected socket that the BBS hands the door. Reads without
// waiting, strips the telnet commands the caller's client mixes in, turns every line end into
// one CR, and doubles the byte 255 on output. Telnet options are never negotiated: requests are
// dropped, not answered.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// Received bytes, filtered, not yet taken.
extern std::string SockInBuf;

// Back to the start values: no handle, carrier on, nothing received.
void InitSock();

// Adopts the caller's socket and makes it blocking. The carrier stays as it was (on).
void SockSetHandle(int32_t handle);
// False once a receive failed, the peer closed or a send stalled; it never comes back.
bool SockCarrier();
// SockCarrier, after a look at the connection itself: a caller who hung up right after a burst
// of keys is seen as gone while those keys still wait, here or in the system.
bool SockLineUp();
// Polls without waiting when nothing is buffered; true when a byte waits.
bool SockCharReady();
// The first waiting byte, left in place / taken. They wait for a byte while one can still come,
// and give 0 at once when none can (carrier lost or no socket).
uint8_t SockPeekChar();
uint8_t SockReadChar();
// Sends the text with every byte 255 doubled, as telnet data.
void SockWriteText(const std::string& text);
// Sends the text as it is.
void SockWriteRaw(const std::string& text);
// Sends every byte, waiting for room as needed, unless the connection fails or the carrier is
// lost. A caller that takes nothing for SockSendStallMs (a frozen client) counts as a lost
// carrier, which the door's once-a-second check then finds. Once a signal has ended the visit
// it sends only what goes at once.
void SockSend(const char* data, int32_t length);
constexpr int32_t SockSendStallMs = 30000;
// Closes the socket, shutting both directions down first when asked. The carrier flag stays.
void SockClose(bool shutDown);
// One zero-wait poll and receive into the empty buffer, filtered and with line ends made CR.
void SockPoll();
// Removes the telnet commands from SockInBuf. A command cut by the end of one receive is
// finished in the next; a subnegotiation that runs past 1,024 bytes is taken as ended.
void TelnetFilter();

}  // namespace vexil
