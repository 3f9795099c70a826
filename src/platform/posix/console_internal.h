// What the terminal console's sources (posix/console*.cpp, posix/terminal_io.cpp) share among
// themselves; nothing outside them includes it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/keydecode.h"

namespace vexil {

// Bodies of the console on a terminal that its other sources call.
void OsFlush();
void OsFillRect(const TTextWindow& rect, uint8_t attr);

namespace posixcon {

class TRealTerminal : public TTerminalIo {
public:
  // A reader that takes nothing must not hold the door here for good (no key poll runs inside a
  // write): the wait for room is bounded through the clock, and a signal that ends the visit
  // ends it at once. Pieces small enough that a terminal or pipe with room takes each whole, so
  // a write never blocks past the wait.
  void Write(const char* data, size_t size) override;

  bool OutputLost() override { return lost_; }
  // A new start of the console (tests start it again) has a terminal that takes output.
  void Restart() { lost_ = false; }

  bool WaitInput(int32_t ms) override;
  int32_t ReadByte() override;

  bool Ended() override { return closed_; }

private:
  bool closed_ = false;
  bool lost_ = false;
};

struct TCell {
  char ch = ' ';
  uint8_t attr = 7;
};

struct TTerm {
  TRealTerminal real;
  TTerminalIo* io = nullptr;  // nullptr: real
  std::string out;            // not yet written

  TCell cells[ConsoleHeight][ConsoleWidth];
  // Where the terminal's cursor stands and what colour it draws in, as far as we know.
  bool posKnown = false;
  int32_t termX = 1, termY = 1;
  int32_t termAttr = -1;
  bool termCursorOn = true;
  bool cursorKnown = true;  // false once raw output may have shown or hidden the cursor
  // Where the console's cursor should be shown, unless raw output has taken the cursor over (it
  // keeps it until the console draws or moves it again).
  int32_t wantX = 1, wantY = 1;
  bool rawOwnsCursor = true;

  // The terminal as it was before raw mode.
  bool taken = false;
  bool raw = false;
  termios saved{};

  TKeyDecoder keys;
};

TTerm& Term();
TTerminalIo& Io();

void Emit(const std::string& s);
void EmitNumber(int32_t n);
void EmitGoto(int32_t x, int32_t y);
void EmitAttr(uint8_t attr);

}  // namespace posixcon
}  // namespace vexil
