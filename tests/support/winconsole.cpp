/*
 * Test helpers for the Windows console: point standard output at the console, put key presses into
 * its input and read its characters back; on other systems each reports failure or falls back to
 * cell reads.
 */
#include "support/winconsole.h"

#include "platform/console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vexil {

bool AttachConsoleOutput() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  // If standard output already answers as a console, nothing changes; otherwise the console output
  // buffer is opened by name and checked before it replaces the handle.
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return true;
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  if (!GetConsoleScreenBufferInfo(console, &info)) {
    CloseHandle(console);
    return false;
  }
  return SetStdHandle(STD_OUTPUT_HANDLE, console) != 0;
#else
  return false;
#endif
}

bool PressConsoleKey(uint16_t virtualKey, uint16_t scanCode, char ch) {
#ifdef _WIN32
  INPUT_RECORD records[2]{};
  // Both records carry the same key, the first down and the second up, which together make one
  // press.
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = virtualKey;
    records[i].Event.KeyEvent.wVirtualScanCode = scanCode;
    records[i].Event.KeyEvent.uChar.AsciiChar = ch;
  }
  DWORD written = 0;
  return WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), records, 2, &written) && written == 2;
#else
  (void)virtualKey;
  (void)scanCode;
  (void)ch;
  return false;
#endif
}

std::string ConsoleCellsAt(int32_t x, int32_t y, int32_t n) {
  if (n <= 0) return {};
#ifdef _WIN32
  // The single read is tried only when the whole span lies on the screen; e.g. x 75 with n 6 ends
  // at column 80 and qualifies, while n 7 does not.
  if (x >= 1 && y >= 1 && x + n - 1 <= ConsoleWidth && y <= ConsoleHeight) {
    std::string cells(size_t(n), ' ');
    DWORD done = 0;
    if (ReadConsoleOutputCharacterA(GetStdHandle(STD_OUTPUT_HANDLE), cells.data(), DWORD(n),
                                    COORD{SHORT(x - 1), SHORT(y - 1)}, &done) &&
        done == DWORD(n))
      return cells;
  }
#endif
  std::string cells;
  for (int32_t i = 0; i < n; ++i) cells += char(ConsoleCharAt(x + i, y));
  return cells;
}

}  // namespace vexil
