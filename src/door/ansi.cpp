/*
 * Builds the ANSI sequences the door sends, and carries such sequences out on the local console.
 * AnsiLocalWrite feeds each byte through a three-state machine held in the Ansi* globals, so a
 * sequence split across calls picks up where it stopped. Digits collect in AnsiNumber, and each
 * ';' or final byte moves that number into AnsiParams. The final byte then goes to
 * AnsiLocalCommand. Colour changes land in the attribute mirror, which the colour builders read
 * back to complete what they send.
 */
#include "door/ansi.h"

#include <algorithm>
#include <limits>

#include "door/attrmirror.h"
#include "platform/console.h"

namespace vexil {

int32_t AnsiState = 0;
std::string AnsiNumber = "0";
std::vector<int32_t> AnsiParams(1, 0);
uint8_t AnsiSavedAttr = 7;
uint16_t AnsiSavedCursor = 0x0101;

namespace {

// A sequence may carry any number of parameters; past this many they are not kept, so that an
// endless sequence from outside cannot eat memory. No real sequence comes near it.
constexpr size_t MaxAnsiParams = 256;
// Eleven digits lie beyond every 32-bit number already; more digits cannot change that.
constexpr size_t MaxNumberDigits = 11;

std::string Num(int32_t n) { return std::to_string(n); }

// AnsiNumber starts as "0", so the first digit replaces it, and zeros typed before any other digit
// leave it "0". Digits past the eleventh are dropped.
void AppendDigit(char d) {
  if (AnsiNumber == "0") {
    AnsiNumber.assign(1, d);  // leading zeros carry no value
  } else if (AnsiNumber.size() < MaxNumberDigits) {
    AnsiNumber += d;
  }
}

// The parameter being read, as a number: 0 when it is not one in range.
int32_t NumberValue() {
  // Reading in 64 bits lets the test see values past the 32-bit range. For example "4294967296"
  // passes 2147483647 at its last digit and yields 0.
  int64_t v = 0;
  for (const char c : AnsiNumber) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    if (v > std::numeric_limits<int32_t>::max()) return 0;
  }
  return int32_t(v);
}

// Once AnsiParams holds MaxAnsiParams entries, further parameters are discarded, but the number
// still resets for the next one.
void EndParam() {
  if (AnsiParams.size() < MaxAnsiParams) AddAnsiParam(NumberValue());
  AnsiNumber = "0";
}

// Missing parameters read as 0, so a bare "ESC [ m" acts as SGR 0.
int32_t Param(size_t i) { return i < AnsiParams.size() ? AnsiParams[i] : 0; }

// Works on the mirrored PC attribute: the low three bits are the foreground, 0x08 is bright, 0x70
// the background and 0x80 blink.
void ApplySgr(int32_t v) {
  const uint8_t cur = GetAttrMirror();
  switch (v) {
    case 0: SetTextAttrMirror(7); break;
    case 1: SetTextAttrMirror(uint8_t(cur | 0x08)); break;
    case 5:
    case 6: SetTextAttrMirror(uint8_t(cur | 0x80)); break;
    case 7:
    // Swaps the foreground and background colour bits and drops bright and blink; for example 0x1E
    // becomes 0x61.
    case 27: SetTextAttrMirror(uint8_t(((cur & 0x70) >> 4) + ((cur & 0x07) << 4))); break;
    case 8:
      // SGR 8 keeps the attribute for SGR 28 to bring back.
      AnsiSavedAttr = cur;
      SetTextAttrMirror(0);
      break;
    case 22: SetTextAttrMirror(uint8_t(cur & 0xF7)); break;
    case 25: SetTextAttrMirror(uint8_t(cur & 0x7F)); break;
    case 28: SetTextAttrMirror(AnsiSavedAttr); break;
    default:
      if (v >= 30 && v <= 37) {
        // The new foreground keeps the current bright bit, so SGR 1 followed by SGR 31 stays
        // bright.
        MirrorTextColor(uint8_t(AnsiColorMap[v - 30] + ((cur & 15) > 7 ? 8 : 0)));
      } else if (v >= 40 && v <= 47) {
        MirrorTextBackground(AnsiColorMap[v - 40]);
      }
      break;
  }
}

// Text before an escape is written out first, so it is shown in the attribute that was in force
// before the sequence changes it.
void FlushPending(std::string& pending) {
  if (pending.empty()) return;
  ConsoleWrite(pending);
  ConsoleFlush();
  pending.clear();
}

}  // namespace

void InitAnsi() {
  AnsiState = 0;
  AnsiNumber = "0";
  AnsiParams.assign(1, 0);
  AnsiSavedAttr = 7;
  AnsiSavedCursor = 0x0101;
}

std::string AnsiBackground(uint8_t c) { return "\x1b[" + Num(40 + AnsiColorMap[c % 8]) + "m"; }

std::string AnsiForeground(uint8_t c) {
  c %= 16;
  // Low colours begin with SGR 0 to drop bright, which also resets the background, so the mirrored
  // background is sent again after it.
  if (c < 8) {
    return "\x1b[0;" + Num(30 + AnsiColorMap[c]) + "m" + AnsiBackground(uint8_t(AttrMirror >> 4));
  }
  return "\x1b[1;" + Num(30 + AnsiColorMap[c - 8]) + "m";
}

std::string AnsiAttr(uint8_t a) { return AnsiForeground(a & 15) + AnsiBackground(uint8_t(a >> 4)); }

std::string AnsiAttrSwitch(bool blink) {
  // Blink is turned off by resetting every attribute and then sending the mirrored background and
  // foreground again.
  if (blink) return "\x1b[5m";
  return "\x1b[0m" + AnsiBackground(uint8_t(AttrMirror >> 4)) +
         AnsiForeground(uint8_t(AttrMirror & 15));
}

std::string AnsiClearScreen() { return "\x1b[2J" + AnsiGotoXY(1, 1); }
std::string AnsiClrEol() { return "\x1b[K"; }
std::string AnsiCursorUp(uint8_t n) { return "\x1b[" + Num(n) + "A"; }
std::string AnsiCursorDown(uint8_t n) { return "\x1b[" + Num(n) + "B"; }
std::string AnsiCursorRight(uint8_t n) { return "\x1b[" + Num(n) + "C"; }
std::string AnsiCursorLeft(uint8_t n) { return "\x1b[" + Num(n) + "D"; }
std::string AnsiCursorSave() { return "\x1b[s"; }
std::string AnsiCursorRestore() { return "\x1b[u"; }
std::string AnsiGotoXY(uint8_t x, uint8_t y) { return "\x1b[" + Num(y) + ";" + Num(x) + "f"; }

std::string AnsiGotoX(uint8_t x) {
  // Moving 255 left lands on column 1 wherever the cursor was, since the local interpreter stops
  // at 1. An x of 1 sends only that move.
  std::string s = AnsiCursorLeft(255);
  if (x > 1) s += AnsiCursorRight(uint8_t(x - 1));
  return s;
}

std::string AnsiGotoY(uint8_t y) {
  std::string s = AnsiCursorUp(255);
  if (y > 1) s += AnsiCursorDown(uint8_t(y - 1));
  return s;
}

void AddAnsiParam(int32_t value) { AnsiParams.push_back(value); }

void AnsiLocalWrite(const std::string& text) {
  std::string pending;
  for (const char c : text) {
    switch (AnsiState) {
      case 0:
        if (c == 27) {
          FlushPending(pending);
          AnsiState = 1;
        } else {
          pending += c;
        }
        break;
      case 1:
        if (c == '[') {
          AnsiNumber = "0";
          AnsiParams.assign(1, 0);
          AnsiState = 2;
        } else {
          AnsiState = 0;  // ESC and a byte we do not know: both are dropped
        }
        break;
      default:
        if (c == ' ' || c == '<' || c == '=' || c == '>' || c == '?') {
          // private and padding bytes: ESC [ ? 25 h reads as ESC [ 25 h
        } else if (c >= '0' && c <= '9') {
          AppendDigit(c);
        } else if (c == ';') {
          EndParam();
        } else {
          // The final byte also closes the last parameter. So "ESC [ 1;31m" leaves AnsiParams as
          // 0, 1, 31, and ApplySgr sees 1 and then 31.
          EndParam();
          AnsiState = 0;
          AnsiLocalCommand(c);
        }
        break;
    }
  }
  FlushPending(pending);
}

void AnsiLocalWriteLn(const std::string& text) { AnsiLocalWrite(text + "\r\n"); }

void AnsiLocalCommand(char final) {
  const TTextWindow w = ConsoleWindow();
  const int64_t width = w.Right - w.Left + 1;
  const int64_t height = w.Bottom - w.Top + 1;
  const int64_t x = ConsoleWhereX();
  const int64_t y = ConsoleWhereY();
  const int64_t p1 = Param(1);
  // A missing or zero count moves one cell, so "ESC [ A" and "ESC [ 0 A" both go up one.
  const int64_t n = p1 >= 1 ? p1 : 1;
  auto go = [](int64_t cx, int64_t cy) { ConsoleGotoXY(int32_t(cx), int32_t(cy)); };

  switch (final) {
    // Moves stop at the window's edges, counted from 1 within the window's own width and height.
    case 'A': go(x, std::max<int64_t>(1, y - n)); break;
    case 'B': go(x, std::min(height, y + n)); break;
    case 'C': go(std::min(width, x + n), y); break;
    case 'D': go(std::max<int64_t>(1, x - n), y); break;
    case 'E': go(1, std::min(height, y + n)); break;
    case 'F': go(1, std::max<int64_t>(1, y - n)); break;
    case 'G':
      // A column past the window's width leaves the cursor where it is.
      if (n <= width) go(n, y);
      break;
    case 'H':
    case 'f': {
      while (AnsiParams.size() < 3) AddAnsiParam(0);
      // AnsiParams is padded to two parameters, so a missing row or column counts as 0 and then as
      // 1. For example "ESC [ 5 H" goes to row 5, column 1.
      const int32_t row = AnsiParams[1] < 1 ? 1 : AnsiParams[1];
      const int32_t col = AnsiParams[2] < 1 ? 1 : AnsiParams[2];
      ConsoleGotoXY(uint8_t(col), uint8_t(row));
      break;
    }
    case 'J':
      // Only the whole-screen form of J and the to-end-of-line form of K are carried out; their
      // other modes are ignored.
      if (p1 == 2) ConsoleClrScr();
      break;
    case 'K':
      if (p1 == 0) ConsoleClrEol();
      break;
    case 'L':
    case 'M':
      // More lines than the window holds change nothing further.
      for (int64_t i = 0; i < std::min(n, height); ++i) {
        if (final == 'L') {
          ConsoleInsLine();
        } else {
          ConsoleDelLine();
        }
      }
      break;
    case 'h':
      if (p1 == 25) ConsoleShowCursor(true);
      break;
    case 'l':
      if (p1 == 25) ConsoleShowCursor(false);
      break;
    case 'm':
      for (size_t i = 1; i < AnsiParams.size(); ++i) ApplySgr(AnsiParams[i]);
      break;
    // Packs the column into the low byte and the row into the high byte, the layout that 'u'
    // unpacks.
    case 's': AnsiSavedCursor = uint16_t(uint8_t(x) | (uint8_t(y) << 8)); break;
    case 'u': ConsoleGotoXY(AnsiSavedCursor & 0xFF, AnsiSavedCursor >> 8); break;
    default: break;  // reports are not answered, unknown sequences do nothing
  }
  // Flushing after every command keeps the console in step with the text that is flushed around
  // it.
  ConsoleFlush();
}

}  // namespace vexil
