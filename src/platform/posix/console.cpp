// The console on a terminal: every change goes out as ANSI sequences (console_render.cpp) to the
// terminal or to the stand-in a test sets (terminal_io.cpp holds the real one).
#include "platform/clock.h"
#include "platform/posix/console_internal.h"

namespace vexil {
namespace posixcon {

TTerm& Term() {
  static TTerm term;
  return term;
}

TTerminalIo& Io() { return Term().io ? *Term().io : Term().real; }

}  // namespace posixcon

using namespace posixcon;

void SetTerminalIo(TTerminalIo* io) {
  OsFlush();
  Term().io = io;
}

bool OsConsoleAvailable() { return true; }

void OsConsoleStart(int32_t& x, int32_t& y, uint8_t& attr) {
  TTerm& t = Term();
  OsFlush();
  t.real.Restart();
  for (auto& row : t.cells) {
    for (auto& cell : row) cell = TCell{};
  }
  t.posKnown = false;
  t.termAttr = -1;
  t.termCursorOn = true;
  t.cursorKnown = true;
  t.keys = TKeyDecoder{};
  x = 1;
  y = 1;
  attr = 7;
  t.wantX = 1;
  t.wantY = 1;
  t.rawOwnsCursor = true;
}

void OsSetCursor(int32_t x, int32_t y) {
  TTerm& t = Term();
  if (t.wantX == x && t.wantY == y) return;
  t.wantX = x;
  t.wantY = y;
  t.rawOwnsCursor = false;
}

void OsShowCursor(bool on) {
  TTerm& t = Term();
  if (t.cursorKnown && t.termCursorOn == on) return;
  Emit(on ? "\x1b[?25h" : "\x1b[?25l");
  t.termCursorOn = on;
  t.cursorKnown = true;
}

// The terminal gets the colour when cells are drawn in it.
void OsSetAttr(uint8_t) {}

uint8_t OsCharAt(int32_t x, int32_t y) { return uint8_t(Term().cells[y - 1][x - 1].ch); }
uint8_t OsAttrAt(int32_t x, int32_t y) { return Term().cells[y - 1][x - 1].attr; }

void OsBeep() { Emit("\a"); }

void OsWriteRaw(const std::string& bytes) {
  TTerm& t = Term();
  t.out += bytes;
  // Whatever the bytes did, the terminal's cursor and colour are no longer known.
  t.posKnown = false;
  t.termAttr = -1;
  t.cursorKnown = false;
  t.rawOwnsCursor = true;
}

void OsFlush() {
  TTerm& t = Term();
  if (!t.rawOwnsCursor) EmitGoto(t.wantX, t.wantY);
  if (t.out.empty()) return;
  std::string out;
  out.swap(t.out);
  Io().Write(out.data(), out.size());
}

bool OsPollKey(int32_t& key) {
  TKeyDecoder& d = Term().keys;
  if (d.PendingKey != 0) {
    key = d.PendingKey;
    d.PendingKey = 0;
    return true;
  }
  TTerminalIo& io = Io();
  const int64_t now = NowMs();
  while (io.WaitInput(0)) {
    const int32_t b = io.ReadByte();
    if (b < 0) break;
    key = ConsoleKeyStep(d, b, now);
    if (key != 0) return true;
  }
  key = ConsoleKeyStep(d, NoByte, now);
  return key != 0;
}

bool OsWaitInput(int32_t ms) { return Io().WaitInput(ms); }

bool OsInputEnded() { return Io().Ended(); }

bool OsOutputLost() { return Io().OutputLost(); }

int32_t OsKeyWaitMs() { return KeyStepWaitMs(Term().keys, NowMs()); }

}  // namespace vexil
