#include "wincon/wincon.h"

#include <windows.h>

namespace vexil {

namespace {

HANDLE ConsoleHandle = nullptr;

}  // namespace

void InitWinCon() { ConsoleHandle = GetStdHandle(STD_OUTPUT_HANDLE); }

void LocalWriteAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr) {
  if (x < 1 || x > 80 || y < 1 || y > 25) return;
  // Never past column 80. Row 25 is written to its last cell: the buffer is written directly,
  // so nothing scrolls.
  const size_t length = text.size() < size_t(81 - x) ? text.size() : size_t(81 - x);
  if (length == 0) return;
  CHAR_INFO cells[80];
  for (size_t i = 0; i < length; ++i) {
    cells[i].Char.UnicodeChar = WCHAR(uint8_t(text[i]));  // the code page 437 byte, high byte 0
    cells[i].Attributes = WORD(attr);
  }
  const COORD size{SHORT(length), 1};
  const COORD from{0, 0};
  SMALL_RECT target{SHORT(x - 1), SHORT(y - 1), SHORT(x + length - 2), SHORT(y - 1)};
  WriteConsoleOutputA(ConsoleHandle, cells, size, from, &target);
}

}  // namespace vexil
