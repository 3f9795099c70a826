#include "door/sock.h"

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/socket.h"

namespace vexil {

std::string SockInBuf;

namespace {

TSocket SockHandle = NoSocket;
bool SockCarrierOn = true;

// Where the telnet filter stands in a command: a command split across two receives is still
// recognised, so its tail never reaches the door as keys.
enum class TTelnetState : uint8_t { Data, Command, Option, Sub, SubCommand };
TTelnetState Telnet = TTelnetState::Data;
int32_t TelnetSubLength = 0;
// Real subnegotiations (terminal type, window size) are a few bytes long.
constexpr int32_t MaxSubnegotiation = 1024;

constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251;
constexpr char CR = 13, LF = 10, NUL = 0;
constexpr int32_t BlockSize = 1024;
// One wait on the socket for a byte. Input or a dropped link end it at once, so the length only
// bounds how long one wait lasts before the next look.
constexpr int32_t ByteWaitMs = 50;

// Replaces every pair first+second by first alone, left to right, without rescanning.
void DropAfter(std::string& s, char first, char second) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == first && i + 1 < s.size() && s[i + 1] == second) ++i;
  }
  s.swap(out);
}

// Waits until a byte is buffered; false when none can come any more.
bool AwaitByte() {
  while (SockInBuf.empty()) {
    if (!SockCarrierOn || SockHandle == NoSocket) return false;
    if (SocketWait(SockHandle, seRead, ByteWaitMs) < 0) return false;
    SockPoll();
  }
  return true;
}

}  // namespace

void InitSock() {
  SockHandle = NoSocket;
  SockCarrierOn = true;
  SockInBuf.clear();
  Telnet = TTelnetState::Data;
  TelnetSubLength = 0;
}

void SockSetHandle(int32_t handle) {
  SockHandle = SocketAdopt(handle);
  if (SockHandle != NoSocket) SocketSetBlocking(SockHandle, true);
}

bool SockCarrier() { return SockCarrierOn; }

bool SockLineUp() {
  if (SockCarrierOn && SockHandle != NoSocket && SocketPeerGone(SockHandle))
    SockCarrierOn = false;
  return SockCarrierOn;
}

bool SockCharReady() {
  if (SockInBuf.empty()) SockPoll();
  return !SockInBuf.empty();
}

uint8_t SockPeekChar() { return AwaitByte() ? uint8_t(SockInBuf[0]) : 0; }

uint8_t SockReadChar() {
  if (!AwaitByte()) return 0;
  const uint8_t b = uint8_t(SockInBuf[0]);
  SockInBuf.erase(0, 1);
  return b;
}

void SockWriteText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    out += c;
    if (uint8_t(c) == IAC) out += c;
  }
  SockSend(out.data(), int32_t(out.size()));
}

void SockWriteRaw(const std::string& text) { SockSend(text.data(), int32_t(text.size())); }

void SockSend(const char* data, int32_t length) {
  // A short send would cut a screen off in the middle of an escape sequence, so the rest goes
  // as room comes; but a caller whose client stopped reading must not hold the node here, where
  // no timer check runs: a send that makes no progress for SockSendStallMs loses the carrier.
  int32_t sent = 0;
  int64_t progress = NowMs();
  while (sent < length && SockHandle != NoSocket && SockCarrierOn) {
    const int32_t n = SocketSendNoWait(SockHandle, data + sent, length - sent);
    if (n < 0) return;
    const int64_t now = NowMs();
    if (n > 0 || now < progress) {  // a clock set back counts from now
      sent += n;
      progress = now;
      continue;
    }
    const int64_t left = SockSendStallMs - (now - progress);
    if (left <= 0) {
      SockCarrierOn = false;
      return;
    }
    // Ended from outside: the door is on its way out and waits for no caller.
    if (EndSignalled()) return;
    // Room, a dropped link or the end of the bound ends the wait.
    if (SocketWait(SockHandle, seWrite, int32_t(left)) < 0) return;
  }
}

void SockClose(bool shutDown) {
  if (SockHandle == NoSocket) return;
  if (shutDown) SocketShutdown(SockHandle);
  SocketClose(SockHandle);
  // The number may be handed to the next file the process opens; nothing may reach it.
  SockHandle = NoSocket;
}

void SockPoll() {
  // Only an empty buffer is refilled, so nothing waiting is lost or filtered twice.
  if (!SockInBuf.empty() || SockHandle == NoSocket) return;
  if (SocketSelect(SockHandle, seRead, 0) > 0) {
    char block[BlockSize];
    const int32_t n = SocketRecv(SockHandle, block, BlockSize);
    if (n <= 0) SockCarrierOn = false;
    else SockInBuf.assign(block, size_t(n));
  }
  if (SockInBuf.empty()) return;
  TelnetFilter();
  DropAfter(SockInBuf, CR, LF);
  DropAfter(SockInBuf, CR, NUL);
  for (char& c : SockInBuf)
    if (c == LF) c = CR;
}

void TelnetFilter() {
  const std::string& in = SockInBuf;
  std::string out;
  out.reserve(in.size());
  for (const char ch : in) {
    const uint8_t b = uint8_t(ch);
    switch (Telnet) {
      case TTelnetState::Data:
        if (b == IAC) Telnet = TTelnetState::Command;
        else out += ch;
        break;
      case TTelnetState::Command:
        if (b == IAC) {
          out += ch;  // an escaped 255 is data
          Telnet = TTelnetState::Data;
        } else if (b == SB) {
          Telnet = TTelnetState::Sub;
          TelnetSubLength = 0;
        } else {
          Telnet = b >= WILL ? TTelnetState::Option : TTelnetState::Data;
        }
        break;
      case TTelnetState::Option:
        Telnet = TTelnetState::Data;
        break;
      case TTelnetState::Sub:
      case TTelnetState::SubCommand:
        if (Telnet == TTelnetState::SubCommand && b == SE) {
          Telnet = TTelnetState::Data;
          break;
        }
        if (Telnet == TTelnetState::Sub && b == IAC) Telnet = TTelnetState::SubCommand;
        else Telnet = TTelnetState::Sub;  // an escaped IAC IAC or IAC and another byte go on
        // A subnegotiation that never ends gives the caller's keys back after a while.
        if (++TelnetSubLength > MaxSubnegotiation) Telnet = TTelnetState::Data;
        break;
    }
  }
  SockInBuf.swap(out);
}

}  // namespace vexil
