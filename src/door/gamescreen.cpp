#include "door/gamescreen.h"

#include <algorithm>
#include <cstdio>

#include "door/attrmirror.h"
#include "door/door.h"
#include "door/outencoder.h"
#include "door/sock.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace vexil {

std::string OutBuf;
int32_t CurAttr = -1;
bool Utf8Local = false;

TRemoteKeys RemoteKeys;
int32_t& KeyState = RemoteKeys.KeyState;
int64_t& EscTime = RemoteKeys.EscTime;
std::string& CsiParams = RemoteKeys.CsiParams;
int32_t& PendingKey = RemoteKeys.PendingKey;

namespace {

// More than any key's sequence holds between "\e[" and its final byte.
constexpr size_t MaxCsiParams = 16;

// Unicode code points of the bytes 0x80 to 0xFF of code page 437.
constexpr uint16_t Cp437Map[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

int32_t Len(const std::string& s) { return int32_t(s.size()); }

// True while this layer's own output is being written: the door then has nothing to ask for.
bool Sending = false;
// The line the encoder's picture of the terminal belongs to (the local console, or the caller's
// socket); -1 before any output.
int64_t EncodedFor = -1;

// Sends the layer's output as the encoder puts it; with handOver, also what a writer other than
// this layer needs before it writes next.
void SendEncoded(std::string piece, bool handOver) {
  const int64_t line = DoorIsLocal() ? -2 : int64_t(DropInfo.ComNum);
  if (line != EncodedFor) {
    // Another terminal: nothing of it is known.
    InitOutEncoder();
    EncodedFor = line;
  }
  std::string out = piece.empty() ? std::string() : EncodeOutput(piece);
  if (handOver) out += HandOverOutput();
  if (out.empty()) return;
#ifndef _WIN32
  if (Utf8Local && DoorIsLocal()) out = Cp437ToUtf8(out);
#endif
  Sending = true;
  DoorWrite(out);
  Sending = false;
#ifndef _WIN32
  if (DoorIsLocal()) ConsoleFlush();
#endif
}

}  // namespace

void InitGameScreen() {
  OutBuf.clear();
  CurAttr = -1;
  Utf8Local = false;
  KeyState = 0;
  EscTime = 0;
  CsiParams.clear();
  PendingKey = 0;
  InitOutEncoder();
  EncodedFor = -1;
  // One output path: the door's own writes and colours keep this layer's order and colour true.
  DoorPendingOutput = [] {
    if (Sending) return;
    std::string out;
    out.swap(OutBuf);
    SendEncoded(std::move(out), true);
  };
  DoorColourChanged = [] {
    CurAttr = -1;
    ForgetOutputColour();
  };
}

void Pause(int32_t ms) {
  if (ms > 0) SleepMs(ms);
}

void WaitInput(int32_t ms) { DoorWaitInput(ms); }

std::string CharStr(char c, int32_t n) { return n < 1 ? std::string() : std::string(size_t(n), c); }

std::string PadRight(const std::string& s, int32_t width) {
  if (width < 1) return std::string();
  if (Len(s) >= width) return s.substr(0, size_t(width));
  return s + CharStr(' ', width - Len(s));
}

std::string PadLeft(const std::string& s, int32_t width) {
  if (width < 1) return std::string();
  if (Len(s) >= width) return s.substr(0, size_t(width));
  return CharStr(' ', width - Len(s)) + s;
}

std::string CenterText(const std::string& s, int32_t width) {
  if (width < 1) return std::string();
  if (Len(s) >= width) return s.substr(0, size_t(width));
  const int32_t left = (width - Len(s)) / 2;
  return CharStr(' ', left) + s + CharStr(' ', width - Len(s) - left);
}

std::string Thousands(int64_t n) {
  // The magnitude as unsigned, so the most negative number has one too.
  uint64_t m = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  std::string digits = std::to_string(m);
  std::string out;
  const size_t count = digits.size();
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string Ordinal(int32_t n) {
  const char* suffix = "th";
  if (n >= 0 && !(n % 100 >= 11 && n % 100 <= 13)) {
    switch (n % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(n) + suffix;
}

void AppendOut(const std::string& s) { OutBuf += s; }

void SetAttr(uint8_t attr) {
  if (int32_t(attr) == CurAttr) return;
  CurAttr = attr;
  OutBuf += AttrSgr(attr);
#ifndef _WIN32
  // The Windows builds' mirror follows the sequences as the local interpreter carries them out.
  SetTextAttrMirror(uint8_t(attr & 0x7F));
#endif
}

void GotoXY(int32_t x, int32_t y) {
  OutBuf += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

void WriteAt(int32_t x, int32_t y, uint8_t attr, const std::string& s) {
  GotoXY(x, y);
  SetAttr(attr);
  OutBuf += s;
}

void WriteCentered(int32_t y, uint8_t attr, const std::string& s) {
  const int32_t x = (80 - Len(s)) / 2 + 1;
  WriteAt(x < 1 ? 1 : x, y, attr, s);
}

void FillAt(int32_t x, int32_t y, int32_t n, uint8_t attr, char c) {
  WriteAt(x, y, attr, CharStr(c, n));
}

void ClearScreen() {
  CurAttr = -1;
  SetAttr(7);
  OutBuf += "\x1b[2J\x1b[1;1H";
}

void ShowCursor(bool on) { OutBuf += on ? "\x1b[?25h" : "\x1b[?25l"; }

void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t frameAttr,
             const std::string& title, uint8_t titleAttr) {
  const std::string line = CharStr('\xC4', w - 2);
  WriteAt(x, y, frameAttr, "\xDA" + line + "\xBF");
  for (int32_t row = y + 1; row <= y + h - 2; ++row) {
    WriteAt(x, row, frameAttr, "\xB3");
    WriteAt(x + w - 1, row, frameAttr, "\xB3");
  }
  WriteAt(x, y + h - 1, frameAttr, "\xC0" + line + "\xD9");
  if (!title.empty()) WriteAt(x + 2, y, titleAttr, " " + title + " ");
}

void StatusLine(int32_t row, uint8_t attr, const std::string& left, const std::string& centre,
                const std::string& right) {
  const int32_t w = row >= 24 ? 79 : 80;
  WriteAt(1, row, attr, CharStr(' ', w));
  int32_t used = 0;  // the last column the left and centre texts take
  if (!left.empty()) {
    WriteAt(2, row, attr, left);
    used = 1 + Len(left);
  }
  if (!centre.empty()) {
    const int32_t x = (w - Len(centre)) / 2 + 1;
    WriteAt(x, row, attr, centre);
    used = std::max(used, x + Len(centre) - 1);
  }
  // The right text is the caller's name on the title bars: a long one gives up the room rather
  // than cover the centre text, and keeps one blank from it so that the two never run together.
  const int32_t room = w - 2 - used;
  if (!right.empty() && room > 0) {
    const std::string shown = right.substr(0, size_t(std::min(room, Len(right))));
    WriteAt(w - Len(shown), row, attr, shown);
  }
}

std::string Cp437ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char b : s) {
    if (b < 0x80) {
      out += char(b);
      continue;
    }
    const uint32_t u = Cp437Map[b - 0x80];
    if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

int32_t LocalScanKey(int32_t scan) {
  switch (scan) {
    case 71: return kcHome;
    case 72: return kcUp;
    case 73: return kcPgUp;
    case 75: return kcLeft;
    case 77: return kcRight;
    case 79: return kcEnd;
    case 80: return kcDown;
    case 81: return kcPgDn;
    case 82: return kcIns;
    case 83: return kcDel;
    default: return 0;
  }
}

int32_t CsiFinalKey(uint8_t final, const std::string& params) {
  if (final < 0x40) return 0;
  switch (final) {
    case '@': return kcIns;
    case 'A': return kcUp;
    case 'B': return kcDown;
    case 'C': return kcRight;
    case 'D': return kcLeft;
    case 'F': return kcEnd;
    case 'H': return kcHome;
    case 'K': return kcEnd;
    case 'U': return kcPgDn;
    case 'V': return kcPgUp;
    case '~': break;
    default: return 0;
  }
  // Only plain decimal digits make a number; anything else (";", a blank...) reads as 0.
  int64_t n = 0;
  if (params.empty()) return 0;
  for (char c : params) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 99) return 0;  // too big for any of ours, and kept from overflowing
  }
  switch (n) {
    case 1: case 7: return kcHome;
    case 2: return kcIns;
    case 3: return kcDel;
    case 4: case 8: return kcEnd;
    case 5: return kcPgUp;
    case 6: return kcPgDn;
    default: return 0;
  }
}

void FlushOut() {
  if (OutBuf.empty()) return;
  // Taken out of the buffer first: DoorWrite asks this layer for what it holds before it sends.
  std::string out;
  out.swap(OutBuf);
  SendEncoded(std::move(out), false);
}

int32_t PollRemoteKey() {
  if (PendingKey != 0) {
    const int32_t key = PendingKey;
    PendingKey = 0;
    return key;
  }
  // One look at the clock for the whole poll, which never waits.
  const int64_t now = NowMs();
  int32_t key = 0;
  // When a sequence gives no key the loop goes on, so an unrecognised one is swallowed whole.
  while (key == 0 && SockCharReady()) key = RemoteKeyStep(RemoteKeys, SockReadChar(), now);
  if (key == 0) key = RemoteKeyStep(RemoteKeys, NoByte, now);
  return key;
}

int32_t RemoteKeyStep(TRemoteKeys& k, int32_t b, int64_t now) {
  // A lone ESC is the ESC key; a partial ESC [ or ESC O sequence is dropped.
  if (b == NoByte) return EscTimeOut(k.KeyState, now - k.EscTime > EscTimeoutMs);
  switch (k.KeyState) {
    case 0:
      return TextKeyStep(k, b, now);
    case 1:
      return AfterEscStep(k, b, now, true);  // "[" and "O" start the time again
    case 2:
      if (b == ' ' || (b >= '0' && b <= '9') || b == ';' || b == '<' || b == '=' || b == '>' ||
          b == '?') {
        // No key needs more than a few parameter bytes; a sequence that never ends must not
        // grow without bound. Past the limit it is marked with a byte that no key's number
        // holds, so its final byte gives no key.
        if (k.CsiParams.size() < MaxCsiParams) k.CsiParams += char(b);
        else k.CsiParams.assign(1, '?');
        return 0;
      }
      k.KeyState = 0;
      return CsiFinalKey(uint8_t(b), k.CsiParams);
    default:
      k.KeyState = 0;
      return CsiFinalKey(uint8_t(b), std::string());
  }
}

namespace {

// The key code of a key the door read from the local keyboard.
int32_t LocalKeyCode(char ch) {
  const uint8_t c = uint8_t(ch);
  if (LastKey.Extended) return LocalScanKey(c);
  if (c == 127) return 8;
  if (c == 10) return 13;
  return c;
}

int32_t TakeKey(int32_t key) {
  if (key != 0) LastKey.KeyTime = NowDateTime();
  return key;
}

// How long a wait for the caller's next byte may last: an open escape sequence must time out on
// time even when nothing more comes.
int32_t KeyWaitMs(int32_t ms) {
  if (KeyState != 0) {
    const int64_t escLeft = EscTime + EscTimeoutMs + 1 - NowMs();
    if (escLeft < ms) ms = escLeft < 1 ? 1 : int32_t(escLeft);
  }
  return ms;
}

}  // namespace

int32_t ReadKeyNB() {
  int32_t key = 0;
  if (!DoorIsLocal()) {
    DoorKeyPressed();  // runs the door's once-a-second checks while the game polls
    key = PollRemoteKey();
#ifdef _WIN32
    if (key == 0 && ConsoleKeyPressed()) {
      const uint8_t c = uint8_t(ConsoleReadKey());
      key = c != 0 ? c : LocalScanKey(uint8_t(ConsoleReadKey()));
    }
#endif
  } else if (DoorKeyPressed()) {
    key = LocalKeyCode(DoorReadKey());
  }
  return TakeKey(key);
}

int32_t WaitKey() {
  FlushOut();
  for (;;) {
    const int32_t key = ReadKeyNB();
    if (key != 0) return key;
    if (DoorIsLocal() && !Session.TimersOn) {
      // Nothing else to keep going: wait in the door's key reader.
      const int32_t local = TakeKey(LocalKeyCode(DoorReadKey()));
      if (local != 0) return local;
    } else {
      DoorWaitInput(KeyWaitMs(1000));
    }
  }
}

int32_t WaitKeyMs(int32_t ms) {
  FlushOut();
  int64_t start = NowMs();
  for (;;) {
    const int32_t key = ReadKeyNB();
    if (key != 0) return key;
    const int64_t now = NowMs();
    if (now < start) start = now;  // a clock moved back must not stretch the wait
    const int64_t left = ms - (now - start);
    if (left <= 0) return 0;
    DoorWaitInput(KeyWaitMs(left < 1000 ? int32_t(left) : 1000));
  }
}

void DrainKeys() {
  // What is drawn goes out first: the keys that came before it reached the caller are the ones
  // thrown away.
  FlushOut();
  int32_t count = 0;
  while (ReadKeyNB() != 0) {
    if (++count > 500) return;
  }
  // An escape sequence begun by the bytes that came is a key of theirs: its rest, or the time-out
  // that makes its ESC the ESC key, is waited for and the key thrown away with them. A byte that
  // ends it as a key of its own (ESC and a letter) came since, and its key is left.
  while (KeyState != 0) {
    DoorWaitInput(KeyWaitMs(1000));
    if (ReadKeyNB() != 0) return;
  }
}

}  // namespace vexil
