#include "platform/console.h"

#include <algorithm>
#include <deque>

#include "platform/clock.h"

namespace vexil {

// The build's own bodies (posix/ or win/). Coordinates are whole-screen, from 1; rectangles are
// inclusive and lie inside the screen.
void OsConsoleTake();
bool OsConsoleAvailable();
void OsConsoleStart(int32_t& x, int32_t& y, uint8_t& attr);
void OsPutCells(int32_t x, int32_t y, const char* text, int32_t count, uint8_t attr);
void OsFillRect(const TTextWindow& rect, uint8_t attr);
// Moves the rows of rect up by lines (down when negative); the rows left behind are blanked in
// attr.
void OsScroll(const TTextWindow& rect, int32_t lines, uint8_t attr);
void OsSetCursor(int32_t x, int32_t y);
void OsShowCursor(bool on);
void OsSetAttr(uint8_t attr);
uint8_t OsCharAt(int32_t x, int32_t y);
uint8_t OsAttrAt(int32_t x, int32_t y);
void OsBeep();
void OsWriteRaw(const std::string& bytes);
void OsFlush();
// One decoded key without waiting: 0..255 a byte, 256 + scan code an extended key.
bool OsPollKey(int32_t& key);
// Blocks at most ms for raw input; true when some came.
bool OsWaitInput(int32_t ms);
// How long a wait for a key may block before the decoder wants another look.
int32_t OsKeyWaitMs();
bool OsInputEnded();
bool OsOutputLost();

const uint8_t AnsiColorMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string AttrSgr(uint8_t attr) {
  std::string seq = "\x1b[0;";
  if (attr & 0x08) seq += "1;";
  if (attr & 0x80) seq += "5;";
  return seq + std::to_string(30 + AnsiColorMap[attr & 7]) + ";" +
         std::to_string(40 + AnsiColorMap[(attr >> 4) & 7]) + "m";
}

namespace {

struct TConsoleState {
  TTextWindow window{1, 1, ConsoleWidth, ConsoleHeight};
  int32_t x = 1, y = 1;  // whole-screen cursor
  uint8_t attr = 7;
  bool cursorOn = true;
  std::deque<char> keys;  // decoded key bytes not yet read (the scan code after a 0)
};

TConsoleState& State() {
  static TConsoleState state;
  return state;
}

int32_t WindowWidth() { return State().window.Right - State().window.Left + 1; }
int32_t WindowHeight() { return State().window.Bottom - State().window.Top + 1; }

void SyncCursor() { OsSetCursor(State().x, State().y); }

void ScrollWindowUp() {
  TConsoleState& s = State();
  OsScroll(s.window, 1, s.attr);
}

// Next row, scrolling the window when the cursor stands on its last row.
void LineFeed() {
  TConsoleState& s = State();
  if (s.y < s.window.Bottom) {
    ++s.y;
  } else {
    ScrollWindowUp();
  }
}

bool IsControl(char c) { return c == 7 || c == 8 || c == 10 || c == 13; }

void ShiftLines(int32_t lines) {
  TConsoleState& s = State();
  const TTextWindow rect{s.window.Left, s.y, s.window.Right, s.window.Bottom};
  OsScroll(rect, lines, s.attr);
  SyncCursor();
}

}  // namespace

void InitConsole() {
  OsConsoleTake();
  TConsoleState& s = State();
  s.window = {1, 1, ConsoleWidth, ConsoleHeight};
  s.cursorOn = true;
  s.keys.clear();
  OsConsoleStart(s.x, s.y, s.attr);
  s.x = std::clamp(s.x, 1, ConsoleWidth);
  s.y = std::clamp(s.y, 1, ConsoleHeight);
  OsShowCursor(true);
  SyncCursor();
}

bool ConsoleAvailable() { return OsConsoleAvailable(); }

TTextWindow ConsoleWindow() { return State().window; }

void ConsoleSetWindow(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left < 1 || top < 1 || right > ConsoleWidth || bottom > ConsoleHeight || left > right ||
      top > bottom) {
    return;
  }
  TConsoleState& s = State();
  s.window = {left, top, right, bottom};
  s.x = left;
  s.y = top;
  SyncCursor();
}

int32_t ConsoleWhereX() { return State().x - State().window.Left + 1; }
int32_t ConsoleWhereY() { return State().y - State().window.Top + 1; }

void ConsoleGotoXY(int32_t x, int32_t y) {
  TConsoleState& s = State();
  s.x = s.window.Left + std::clamp(x, 1, WindowWidth()) - 1;
  s.y = s.window.Top + std::clamp(y, 1, WindowHeight()) - 1;
  SyncCursor();
}

void ConsoleShowCursor(bool on) {
  State().cursorOn = on;
  OsShowCursor(on);
}

bool ConsoleCursorVisible() { return State().cursorOn; }

uint8_t ConsoleTextAttr() { return State().attr; }

void ConsoleSetTextAttr(uint8_t attr) {
  State().attr = attr;
  OsSetAttr(attr);
}

void ConsoleTextColor(uint8_t c) {
  const uint8_t blink = c > 15 ? 0x80 : 0;
  ConsoleSetTextAttr(uint8_t((State().attr & 0x70) | (c & 0x0F) | blink));
}

void ConsoleTextBackground(uint8_t c) {
  ConsoleSetTextAttr(uint8_t((State().attr & 0x8F) | ((c << 4) & 0x70)));
}

void ConsoleClrScr() {
  TConsoleState& s = State();
  OsFillRect(s.window, s.attr);
  s.x = s.window.Left;
  s.y = s.window.Top;
  SyncCursor();
}

void ConsoleClrEol() {
  TConsoleState& s = State();
  OsFillRect({s.x, s.y, s.window.Right, s.y}, s.attr);
  SyncCursor();
}

void ConsoleInsLine() { ShiftLines(-1); }
void ConsoleDelLine() { ShiftLines(1); }

void ConsoleWrite(const std::string& text) {
  TConsoleState& s = State();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsControl(c)) {
      if (c == 7) {
        OsBeep();
      } else if (c == 8) {
        if (s.x > s.window.Left) --s.x;
      } else if (c == 10) {
        LineFeed();
      } else {
        s.x = s.window.Left;
      }
      ++i;
      continue;
    }
    // A run of characters up to the window's right edge goes out in one piece.
    size_t end = i;
    const size_t room = size_t(s.window.Right - s.x + 1);
    while (end < text.size() && end - i < room && !IsControl(text[end])) ++end;
    OsPutCells(s.x, s.y, text.data() + i, int32_t(end - i), s.attr);
    s.x += int32_t(end - i);
    if (s.x > s.window.Right) {
      s.x = s.window.Left;
      LineFeed();
    }
    i = end;
  }
  SyncCursor();
}

void ConsoleWriteRaw(const std::string& bytes) { OsWriteRaw(bytes); }

void ConsoleFlush() { OsFlush(); }

uint8_t ConsoleCharAt(int32_t x, int32_t y) {
  if (x < 1 || x > ConsoleWidth || y < 1 || y > ConsoleHeight) return ' ';
  return OsCharAt(x, y);
}

uint8_t ConsoleAttrAt(int32_t x, int32_t y) {
  if (x < 1 || x > ConsoleWidth || y < 1 || y > ConsoleHeight) return 7;
  return OsAttrAt(x, y);
}

bool ConsoleKeyPressed() {
  TConsoleState& s = State();
  if (!s.keys.empty()) return true;
  int32_t key = 0;
  if (!OsPollKey(key)) return false;
  if (key >= 256) {
    s.keys.push_back(0);
    s.keys.push_back(char(key - 256));
  } else {
    s.keys.push_back(char(key));
  }
  return true;
}

bool ConsoleWaitKey(int32_t ms) {
  return WaitForInput(ms, [](int32_t t) {
    for (;;) {
      if (ConsoleKeyPressed()) return true;
      if (t <= 0) return false;
      // Input that makes no key (half an escape sequence, a key release) ends a wait early.
      const int32_t slice = std::min(t, OsKeyWaitMs());
      const int64_t before = NowMs();
      const bool came = OsWaitInput(slice);
      t -= came ? int32_t(std::clamp<int64_t>(NowMs() - before, 0, slice)) : slice;
    }
  });
}

bool ConsoleInputEnded() { return State().keys.empty() && OsInputEnded(); }
bool ConsoleOutputLost() { return OsOutputLost(); }

char ConsoleReadKey() {
  OsFlush();
  while (!ConsoleKeyPressed()) WaitForInput(OsKeyWaitMs(), OsWaitInput);
  TConsoleState& s = State();
  const char key = s.keys.front();
  s.keys.pop_front();
  return key;
}

}  // namespace vexil
