/*
 * Reads and writes the local console by column and row, both from 1. Single-cell reads go straight
 * to the console. Every text or cell write, including attribute or character changes and screen
 * restores, goes through LocalWriteAt. That function saves the console's attribute, cursor and
 * window, widens the window to the whole screen when needed, writes, then puts all three back.
 * SaveScreen and RestoreScreen walk the screen row by row through the 2000-cell buffer.
 */
#include "door/localscreen.h"

#include "door/attrmirror.h"
#include "platform/console.h"

namespace vexil {

namespace {

bool OnScreen(int32_t x, int32_t y) {
  return x >= 1 && x <= LocalScreenWidth() && y >= 1 && y <= LocalScreenHeight();
}

}  // namespace

#ifndef _WIN32
void LocalWriteAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  // Keeps the text within column 80: at x = 75 at most 6 characters (columns 75 to 80) remain.
  std::string line = text.substr(0, size_t(81 - x));
  const TTextWindow window = ConsoleWindow();
  const bool wholeScreen = window.Left <= 1 && window.Top <= 1 &&
                           window.Right >= LocalScreenWidth() &&
                           window.Bottom >= LocalScreenHeight();
  const uint8_t savedAttr = GetAttrMirror();
  const int32_t savedX = ConsoleWhereX();
  const int32_t savedY = ConsoleWhereY();
  // The window is changed only when it does not already cover the whole screen, and the old one is
  // put back after the write.
  if (!wholeScreen) ConsoleSetWindow(1, 1, LocalScreenWidth(), LocalScreenHeight());
  ConsoleGotoXY(x, y);
  SetTextAttrMirror(attr);
  // The last cell of the screen cannot be written without scrolling it.
  if (y == LocalScreenHeight() && line.size() > size_t(80 - x)) line.resize(size_t(80 - x));
  // At row 25, x = 75, the line is cut to 5 characters (columns 75 to 79); at x = 80 nothing is
  // written.
  ConsoleWrite(line);
  ConsoleFlush();
  SetTextAttrMirror(savedAttr);
  if (!wholeScreen) ConsoleSetWindow(window.Left, window.Top, window.Right, window.Bottom);
  ConsoleGotoXY(savedX, savedY);
  ConsoleFlush();
}
#endif

void LocalCursorOn() {
  ConsoleShowCursor(true);
  ConsoleFlush();
}

void LocalCursorOff() {
  ConsoleShowCursor(false);
  ConsoleFlush();
}

void LocalGotoXY(uint8_t x, uint8_t y) {
  ConsoleGotoXY(x, y);
  ConsoleFlush();
}

uint16_t LocalCursorPos() {
  // Zero-based and packed: column 1, row 1 gives 0; column 80, row 25 gives 24 * 256 + 79 = 6223.
  return uint16_t((ConsoleWhereY() - 1) * 256 + (ConsoleWhereX() - 1));
}

uint8_t LocalCharAt(uint8_t x, uint8_t y) { return ConsoleCharAt(x, y); }
uint8_t LocalAttrAt(uint8_t x, uint8_t y) { return ConsoleAttrAt(x, y); }

void LocalSetAttrAt(uint8_t x, uint8_t y, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  // Writes back the cell's own character, so only the attribute changes.
  LocalWriteAt(std::string(1, char(LocalCharAt(x, y))), x, y, attr);
}

void LocalSetCharAt(uint8_t x, uint8_t y, uint8_t ch) {
  if (!OnScreen(x, y)) return;
  LocalWriteAt(std::string(1, char(ch)), x, y, LocalAttrAt(x, y));
}

void SaveScreen(TScreenBuffer& buffer) {
  for (int32_t y = 1; y <= LocalScreenHeight(); ++y) {
    for (int32_t x = 1; x <= LocalScreenWidth(); ++x) {
      // The index uses 80 cells per row, as TScreenBuffer lays them out; 25 rows of 80 fill all
      // 2000 entries.
      buffer[size_t((y - 1) * 80 + (x - 1))] = TCharInfo{LocalCharAt(uint8_t(x), uint8_t(y)),
                                                          LocalAttrAt(uint8_t(x), uint8_t(y))};
    }
  }
}

void RestoreScreen(const TScreenBuffer& buffer) {
  for (int32_t y = 1; y <= LocalScreenHeight(); ++y) {
    for (int32_t x = 1; x <= LocalScreenWidth(); ++x) {
      const TCharInfo& cell = buffer[size_t((y - 1) * 80 + (x - 1))];
      // Each cell is a separate LocalWriteAt, which saves and restores state every time; the cell
      // at column 80, row 25 is never redrawn.
      LocalWriteAt(std::string(1, char(cell.Ch)), uint8_t(x), uint8_t(y), cell.Attr);
    }
  }
}

}  // namespace vexil
