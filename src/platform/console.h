// The local console: an 80x25 text screen with a text window, a cursor and a current colour
// attribute, written the way a PC text console is, plus a PC-style key reader.
//
// Linux: a terminal on standard output and input. Every operation is sent as ANSI sequences,
// and the console keeps its own copy of the 80x25 cells that its writes produced (what
// ConsoleCharAt/ConsoleAttrAt read back). Standard input is put in raw mode by InitConsole and
// restored on the end-of-program chain. Windows: the same operations over the console API; cells
// are read back from the real console buffer.
//
// Coordinates count from 1. The cursor is relative to the text window (as on a PC console);
// ConsoleCharAt/ConsoleAttrAt and the window take whole-screen coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexil {

constexpr int32_t ConsoleWidth = 80;
constexpr int32_t ConsoleHeight = 25;

// PC colour (0..7) to ANSI colour number: foreground 30 + map, background 40 + map.
extern const uint8_t AnsiColorMap[8];
// The colour sequence that sets a whole attribute whatever the terminal had before: "\e[0;",
// "1;" when bright, "5;" when blinking, then the foreground and the background ("\e[0;37;40m"
// for 7).
std::string AttrSgr(uint8_t attr);

// Start-up: takes the terminal (raw input on Linux when standard input is one; on Windows the
// output code page 437, so that box lines and gems show as drawn; each given back on the
// end-of-program chain) and resets the console's state: whole-screen window, cursor at 1,1 and
// shown. Linux starts with attribute 7 and a blank copy; Windows reads the
// attribute and cursor the console has. May be called again (tests do); the terminal is taken
// once.
void InitConsole();

// Windows: whether the process has a console at all (false under a plain pipe). Linux: true.
bool ConsoleAvailable();

struct TTextWindow {
  int32_t Left, Top, Right, Bottom;  // whole-screen coordinates, inclusive
};
TTextWindow ConsoleWindow();
// Sets the window (ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25) and
// moves the cursor to its top left corner.
void ConsoleSetWindow(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Cursor within the window. GotoXY clamps to the window, as a terminal clamps a cursor move.
int32_t ConsoleWhereX();
int32_t ConsoleWhereY();
void ConsoleGotoXY(int32_t x, int32_t y);
void ConsoleShowCursor(bool on);
bool ConsoleCursorVisible();

// Current attribute: foreground bits 0-3, background bits 4-6, blink bit 7.
uint8_t ConsoleTextAttr();
void ConsoleSetTextAttr(uint8_t attr);
// Foreground only (blink set when c > 15), background only.
void ConsoleTextColor(uint8_t c);
void ConsoleTextBackground(uint8_t c);

// All of these work inside the window, blanks in the current attribute.
void ConsoleClrScr();  // clears the window, cursor to its top left
void ConsoleClrEol();  // cursor to the window's right edge
void ConsoleInsLine();  // blank line at the cursor row, rows below move down
void ConsoleDelLine();  // cursor row removed, rows below move up, blank bottom row

// Writes text at the cursor in the current attribute: CR to the window's left column, LF one row
// down, BS one column left (not past the edge), BEL rings; every other byte is a character cell.
// Text wraps at the window's right edge and the window scrolls up past its bottom row (so the
// bottom right cell of a window cannot be written without scrolling).
void ConsoleWrite(const std::string& text);
// Linux: the bytes go to the terminal unchanged (escape sequences and all) and neither the copy
// nor the cursor follow them; for output already meant for a terminal. Windows: ConsoleWrite.
void ConsoleWriteRaw(const std::string& bytes);
// Sends what is buffered (Linux writes are buffered until a flush or a wait for a key).
void ConsoleFlush();

// A cell of the screen, whole-screen coordinates; a blank and 7 outside 1..80 x 1..25.
uint8_t ConsoleCharAt(int32_t x, int32_t y);
uint8_t ConsoleAttrAt(int32_t x, int32_t y);

// Keys, as a PC keyboard gives them: a byte, or 0 followed by the scan code on the next read for
// an extended key (arrows Up 72, Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81,
// Ins 82, Del 83). Backspace gives 8 and Enter 13. ConsoleKeyPressed never waits;
// ConsoleReadKey waits (through WaitForInput) until a key comes.
bool ConsoleKeyPressed();
char ConsoleReadKey();
// Waits at most ms (through WaitForInput) until a key can be read; true when one can.
bool ConsoleWaitKey(int32_t ms);
// The local keyboard can give no more keys: on Linux its input reached its end or failed (a
// terminal hung up, a pipe or file at its end, no input at all). Never on Windows, where the
// console's close event says the same (CatchEndSignals, platform/process.h).
bool ConsoleInputEnded();
// Linux: the terminal took none of the console's output for ConsoleStallMs (a caller behind a
// stdio bridge whose client stopped reading, as a frozen client on a socket): from then on the
// output is dropped, and the door counts the line as lost. Never on Windows.
bool ConsoleOutputLost();
constexpr int32_t ConsoleStallMs = 30000;

#ifndef _WIN32
// Where the Linux console's bytes go and come from: the terminal unless a test installs its own.
class TTerminalIo {
public:
  virtual ~TTerminalIo() = default;
  virtual void Write(const char* data, size_t size) = 0;
  // Waits at most ms (0: only looks) for input; true when a byte can be read at once.
  virtual bool WaitInput(int32_t ms) = 0;
  // One byte of input, or -1 when none can come any more.
  virtual int32_t ReadByte() = 0;
  // No input can come any more (what ReadByte met last was the end or a failure).
  virtual bool Ended() { return false; }
  // Output can go nowhere any more (Write gave up on a reader that took nothing).
  virtual bool OutputLost() { return false; }
};

// Installs an I/O (nullptr: the terminal). The caller keeps ownership. Flushes first.
void SetTerminalIo(TTerminalIo* io);

#endif

}  // namespace vexil
