// The console over the Windows console API. The 80x25 screen is the top left corner of the
// console's screen buffer; cells are read back from the buffer itself.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"

namespace vexil {

namespace {

struct TWinConsole {
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  bool taken = false;
  int32_t repeatKey = -1;  // a key still owed by an event with a repeat count
  int32_t repeatCount = 0;
};

TWinConsole& Con() {
  static TWinConsole con;
  return con;
}

SMALL_RECT RectOf(const TTextWindow& r) {
  return SMALL_RECT{SHORT(r.Left - 1), SHORT(r.Top - 1), SHORT(r.Right - 1), SHORT(r.Bottom - 1)};
}

bool IsModifierKey(WORD vk) {
  switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_LSHIFT: case VK_RSHIFT:
    case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// The key of an input event: 0..255 a character, 256 + scan code an extended key, -1 none.
int32_t KeyOfEvent(const INPUT_RECORD& rec) {
  if (rec.EventType != KEY_EVENT) return -1;
  const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
  if (!k.bKeyDown || IsModifierKey(k.wVirtualKeyCode)) return -1;
  const unsigned char c = static_cast<unsigned char>(k.uChar.AsciiChar);
  if (c != 0) return c;
  if (k.wVirtualScanCode == 0 || k.wVirtualScanCode > 255) return -1;
  return 256 + int32_t(k.wVirtualScanCode);
}

}  // namespace

void OsConsoleTake() {
  // The door's bytes are code page 437 (box lines, gems): the console shows them through its
  // output code page, so that is 437 for the program's life, and the old one comes back at the
  // end.
  const UINT cp = GetConsoleOutputCP();
  if (cp != 0 && cp != 437 && SetConsoleOutputCP(437)) {
    AddExitProc([cp] { SetConsoleOutputCP(cp); });
    static const UINT first = cp;  // for an end that bypasses the chain
    static const bool once = std::atexit([] { SetConsoleOutputCP(first); }) == 0;
    (void)once;
  }
  TWinConsole& c = Con();
  if (c.taken) return;
  c.taken = true;
  c.out = GetStdHandle(STD_OUTPUT_HANDLE);
  c.in = GetStdHandle(STD_INPUT_HANDLE);
  // The screen must exist in the buffer; growing a buffer never conflicts with its window.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(c.out, &info) &&
      (info.dwSize.X < ConsoleWidth || info.dwSize.Y < ConsoleHeight)) {
    COORD size{SHORT(info.dwSize.X < ConsoleWidth ? ConsoleWidth : info.dwSize.X),
               SHORT(info.dwSize.Y < ConsoleHeight ? ConsoleHeight : info.dwSize.Y)};
    SetConsoleScreenBufferSize(c.out, size);
  }
}

bool OsConsoleAvailable() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(Con().out, &info) != 0;
}

void OsConsoleStart(int32_t& x, int32_t& y, uint8_t& attr) {
  Con().repeatCount = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Con().out, &info)) {
    x = 1;
    y = 1;
    attr = 7;
    return;
  }
  x = info.dwCursorPosition.X + 1;
  y = info.dwCursorPosition.Y + 1;
  attr = uint8_t(info.wAttributes & 0xFF);
}

void OsPutCells(int32_t x, int32_t y, const char* text, int32_t count, uint8_t attr) {
  std::vector<CHAR_INFO> cells(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    cells[size_t(i)].Char.AsciiChar = text[i];
    cells[size_t(i)].Attributes = attr;
  }
  SMALL_RECT target = RectOf({x, y, x + count - 1, y});
  WriteConsoleOutputA(Con().out, cells.data(), COORD{SHORT(count), 1}, COORD{0, 0}, &target);
}

void OsFillRect(const TTextWindow& rect, uint8_t attr) {
  const DWORD width = DWORD(rect.Right - rect.Left + 1);
  for (int32_t y = rect.Top; y <= rect.Bottom; ++y) {
    const COORD at{SHORT(rect.Left - 1), SHORT(y - 1)};
    DWORD done = 0;
    FillConsoleOutputCharacterA(Con().out, ' ', width, at, &done);
    FillConsoleOutputAttribute(Con().out, attr, width, at, &done);
  }
}

void OsScroll(const TTextWindow& rect, int32_t lines, uint8_t attr) {
  const int32_t height = rect.Bottom - rect.Top + 1;
  const int32_t n = lines < 0 ? -lines : lines;
  if (n == 0) return;
  if (n < height) {
    // Read what stays and write it back shifted: plain and the same on every console host.
    const TTextWindow from = lines > 0 ? TTextWindow{rect.Left, rect.Top + n, rect.Right,
                                                     rect.Bottom}
                                       : TTextWindow{rect.Left, rect.Top, rect.Right,
                                                     rect.Bottom - n};
    const TTextWindow to = lines > 0 ? TTextWindow{rect.Left, rect.Top, rect.Right,
                                                   rect.Bottom - n}
                                     : TTextWindow{rect.Left, rect.Top + n, rect.Right,
                                                   rect.Bottom};
    const COORD size{SHORT(rect.Right - rect.Left + 1), SHORT(height - n)};
    std::vector<CHAR_INFO> cells(size_t(size.X) * size_t(size.Y));
    SMALL_RECT src = RectOf(from);
    SMALL_RECT dst = RectOf(to);
    if (ReadConsoleOutputA(Con().out, cells.data(), size, COORD{0, 0}, &src)) {
      WriteConsoleOutputA(Con().out, cells.data(), size, COORD{0, 0}, &dst);
    }
  }
  const int32_t blank = n < height ? n : height;
  const TTextWindow vacated = lines > 0 ? TTextWindow{rect.Left, rect.Bottom - blank + 1,
                                                      rect.Right, rect.Bottom}
                                        : TTextWindow{rect.Left, rect.Top, rect.Right,
                                                      rect.Top + blank - 1};
  OsFillRect(vacated, attr);
}

void OsSetCursor(int32_t x, int32_t y) {
  SetConsoleCursorPosition(Con().out, COORD{SHORT(x - 1), SHORT(y - 1)});
}

void OsShowCursor(bool on) {
  CONSOLE_CURSOR_INFO info;
  if (!GetConsoleCursorInfo(Con().out, &info)) return;
  info.bVisible = on ? TRUE : FALSE;
  SetConsoleCursorInfo(Con().out, &info);
}

// So that text written by other means (standard output) takes the same colour.
void OsSetAttr(uint8_t attr) { SetConsoleTextAttribute(Con().out, attr); }

uint8_t OsCharAt(int32_t x, int32_t y) {
  char c = ' ';
  DWORD done = 0;
  if (!ReadConsoleOutputCharacterA(Con().out, &c, 1, COORD{SHORT(x - 1), SHORT(y - 1)}, &done) ||
      done != 1) {
    return ' ';
  }
  return static_cast<uint8_t>(c);
}

uint8_t OsAttrAt(int32_t x, int32_t y) {
  WORD a = 7;
  DWORD done = 0;
  if (!ReadConsoleOutputAttribute(Con().out, &a, 1, COORD{SHORT(x - 1), SHORT(y - 1)}, &done) ||
      done != 1) {
    return 7;
  }
  return uint8_t(a & 0xFF);
}

void OsBeep() { MessageBeep(MB_OK); }

void OsWriteRaw(const std::string& bytes) { ConsoleWrite(bytes); }

void OsFlush() {}

bool OsPollKey(int32_t& key) {
  TWinConsole& c = Con();
  if (c.repeatCount > 0) {
    --c.repeatCount;
    key = c.repeatKey;
    return true;
  }
  for (;;) {
    INPUT_RECORD rec;
    DWORD n = 0;
    if (!GetNumberOfConsoleInputEvents(c.in, &n) || n == 0) return false;
    if (!ReadConsoleInputA(c.in, &rec, 1, &n) || n != 1) return false;
    const int32_t k = KeyOfEvent(rec);
    if (k < 0) continue;
    const WORD repeat = rec.Event.KeyEvent.wRepeatCount;
    if (repeat > 1) {
      c.repeatKey = k;
      c.repeatCount = repeat - 1;
    }
    key = k;
    return true;
  }
}

bool OsWaitInput(int32_t ms) {
  DWORD n = 0;
  if (!GetNumberOfConsoleInputEvents(Con().in, &n)) {
    // No console input: nothing will come, but the wait must still take its time.
    Sleep(DWORD(ms < 0 ? 0 : ms));
    return false;
  }
  return WaitForSingleObject(Con().in, DWORD(ms < 0 ? 0 : ms)) == WAIT_OBJECT_0;
}

int32_t OsKeyWaitMs() { return 1000; }

bool OsInputEnded() { return false; }
bool OsOutputLost() { return false; }

}  // namespace vexil
