// The cells the console wrote, kept because a terminal cannot be asked for them, and the ANSI
// that brings the terminal to them: only what changed, from where its cursor and colour stand.
#include <cstring>
#include <string>

#include "platform/posix/console_internal.h"

namespace vexil {
namespace posixcon {

void Emit(const std::string& s) { Term().out += s; }

void EmitNumber(int32_t n) { Term().out += std::to_string(n); }

void EmitGoto(int32_t x, int32_t y) {
  TTerm& t = Term();
  t.rawOwnsCursor = false;
  if (t.posKnown && t.termX == x && t.termY == y) return;
  Emit("\x1b[");
  EmitNumber(y);
  Emit(";");
  EmitNumber(x);
  Emit("H");
  t.posKnown = true;
  t.termX = x;
  t.termY = y;
}

void EmitAttr(uint8_t attr) {
  TTerm& t = Term();
  if (t.termAttr == attr) return;
  Emit(AttrSgr(attr));
  t.termAttr = attr;
}

namespace {

// What a cell's byte shows as on the terminal: control bytes would act instead of showing.
char Shown(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 32 || u == 127) ? ' ' : c;
}

// Draws cells of one row from the copy.
void EmitCells(int32_t x, int32_t y, int32_t count) {
  TTerm& t = Term();
  EmitGoto(x, y);
  for (int32_t i = 0; i < count; ++i) {
    const TCell& cell = t.cells[y - 1][x - 1 + i];
    EmitAttr(cell.attr);
    t.out += Shown(cell.ch);
  }
  t.termX = x + count;
  // Past the last column the terminal waits to wrap: its cursor is no longer where we think.
  if (t.termX > ConsoleWidth) t.posKnown = false;
}

}  // namespace
}  // namespace posixcon

using namespace posixcon;

void OsPutCells(int32_t x, int32_t y, const char* text, int32_t count, uint8_t attr) {
  TTerm& t = Term();
  for (int32_t i = 0; i < count; ++i) t.cells[y - 1][x - 1 + i] = TCell{text[i], attr};
  EmitCells(x, y, count);
}

void OsFillRect(const TTextWindow& rect, uint8_t attr) {
  TTerm& t = Term();
  t.rawOwnsCursor = false;
  for (int32_t y = rect.Top; y <= rect.Bottom; ++y) {
    for (int32_t x = rect.Left; x <= rect.Right; ++x) t.cells[y - 1][x - 1] = TCell{' ', attr};
  }
  EmitAttr(attr);
  if (rect.Left == 1 && rect.Top == 1 && rect.Right == ConsoleWidth &&
      rect.Bottom == ConsoleHeight) {
    Emit("\x1b[2J");
    return;
  }
  for (int32_t y = rect.Top; y <= rect.Bottom; ++y) {
    if (rect.Right == ConsoleWidth) {
      EmitGoto(rect.Left, y);
      Emit("\x1b[K");
    } else {
      EmitCells(rect.Left, y, rect.Right - rect.Left + 1);
    }
  }
}

void OsScroll(const TTextWindow& rect, int32_t lines, uint8_t attr) {
  TTerm& t = Term();
  const int32_t height = rect.Bottom - rect.Top + 1;
  const int32_t n = lines < 0 ? -lines : lines;
  if (n == 0) return;
  if (n >= height) {
    OsFillRect(rect, attr);
    return;
  }
  // The copy first.
  const int32_t width = rect.Right - rect.Left + 1;
  if (lines > 0) {
    for (int32_t y = rect.Top; y <= rect.Bottom - n; ++y) {
      std::memcpy(&t.cells[y - 1][rect.Left - 1], &t.cells[y - 1 + n][rect.Left - 1],
                  sizeof(TCell) * size_t(width));
    }
  } else {
    for (int32_t y = rect.Bottom; y >= rect.Top + n; --y) {
      std::memcpy(&t.cells[y - 1][rect.Left - 1], &t.cells[y - 1 - n][rect.Left - 1],
                  sizeof(TCell) * size_t(width));
    }
  }
  const TTextWindow vacated = lines > 0 ? TTextWindow{rect.Left, rect.Bottom - n + 1, rect.Right,
                                                      rect.Bottom}
                                        : TTextWindow{rect.Left, rect.Top, rect.Right,
                                                      rect.Top + n - 1};
  if (rect.Left == 1 && rect.Right == ConsoleWidth) {
    // Whole rows: let the terminal move them inside a scroll region.
    Emit("\x1b[");
    EmitNumber(rect.Top);
    Emit(";");
    EmitNumber(rect.Bottom);
    Emit("r");
    t.posKnown = false;
    EmitGoto(1, rect.Top);
    Emit("\x1b[");
    EmitNumber(n);
    Emit(lines > 0 ? "M" : "L");
    Emit("\x1b[r");  // also homes the cursor
    t.posKnown = false;
    OsFillRect(vacated, attr);
  } else {
    for (int32_t y = rect.Top; y <= rect.Bottom; ++y) {
      if (y >= vacated.Top && y <= vacated.Bottom) continue;
      EmitCells(rect.Left, y, width);
    }
    OsFillRect(vacated, attr);
  }
}

}  // namespace vexil
