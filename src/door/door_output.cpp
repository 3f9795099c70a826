// The door kit's output to the caller: text with its colour codes, colours and cursor moves,
// and text files.
#include "door/door.h"

#include <algorithm>

#include "door/ansi.h"
#include "door/attrmirror.h"
#include "door/sock.h"
#include "door/strutil.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/scope.h"
#include "platform/text.h"

namespace vexil {

namespace {

// Sends text as it is: to the caller's socket or the local console, and in the Windows builds
// also onto the local console through the ANSI interpreter so the sysop sees the caller's screen.
void SendOut(const std::string& text) {
#ifdef _WIN32
  if (!LocalMode) {
    SockWriteText(text);
    if (!RawDisplay) AnsiLocalWrite(text);
  } else {
    AnsiLocalWrite(text);
  }
#else
  if (LocalMode) {
    ConsoleWriteRaw(text);
    ConsoleFlush();
  } else {
    SockWriteText(text);
  }
#endif
}

void BacktickColour(char code) {
  switch (code) {
    case '0': DoorTextColorBlink(10, false); break;
    case '!': DoorTextColorBlink(11, false); break;
    case '@': DoorTextColorBlink(12, false); break;
    case '#': DoorTextColorBlink(13, false); break;
    case '$': DoorTextColorBlink(14, false); break;
    case '%': DoorTextColorBlink(15, false); break;
    case '*': DoorTextColorBlink(0, false); break;
    case 'b': DoorTextColorBlink(4, true); break;
    case 'y': DoorTextColorBlink(14, true); break;
    default: DoorTextColorBlink(uint8_t(code - '0'), false); break;  // 1 to 9
  }
}

// Works a backtick-coded text through: plain stretches go out by DoorWrite, codes act.
void WriteBackticks(const std::string& s) {
  std::string stretch;
  auto flush = [&] {
    if (!stretch.empty()) DoorWrite(stretch);
    stretch.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '`') {
      stretch += s[i++];
      continue;
    }
    flush();
    if (i + 1 >= s.size()) break;  // a backtick at the very end is dropped
    const char code = s[i + 1];
    i += 2;
    if ((code >= '1' && code <= '9') || std::string("0!@#$%*by").find(code) != std::string::npos) {
      BacktickColour(code);
    } else if (code == 'r') {
      if (i < s.size() && s[i] >= '0' && s[i] <= '7') DoorTextBackground(uint8_t(s[i] - '0'));
      if (i < s.size()) ++i;
    } else if (code == 'c') {
      DoorTextAttr(7);
      DoorClrScr();
      DoorWrite("\r\n\r\n");
    } else if (code == 'd') {
      DoorWrite("\b");
    } else if (code == 'x') {
      DoorWrite(" ");
    } else if (code == '\\') {
      DoorWrite("\r\n");
    } else if (code == 'l') {
      SleepMs(500);
    } else if (code == 'w') {
      SleepMs(100);
    } else if (code == 'k') {
      DoorWrite("`r0  `2<`0MORE`2>");
      DoorReadKey();
      DoorWrite(std::string(8, '\b') + std::string(8, ' ') + std::string(8, '\b'));
    } else if (code == '|') {
      for (const char c : std::string("|\\-/|\\-/|")) {
        DoorWrite(std::string(1, c));
        SleepMs(100);
        DoorWrite("\b");
      }
      DoorWrite(" \b");
    }
    // Any other code is dropped with its backtick.
  }
  flush();
}
// The caller's colour was just set by the door: the screen layer's record of it is stale.
void ColourSent() {
  if (DoorColourChanged) DoorColourChanged();
}

}  // namespace

void DoorWrite(const std::string& text) {
  // What the screen layer holds was written before this: it goes first.
  if (DoorPendingOutput) DoorPendingOutput();
  std::string s = text;
  if (Session.PipeCodes && !RawDisplay && s.size() >= 3 && s.find('|') != std::string::npos) {
    s = PipeCodesToAnsi(s);
    if (s != text) ColourSent();
  }
  if (Session.BacktickCodes && !RawDisplay && s.size() >= 2 &&
      s.find('`') != std::string::npos) {
    WriteBackticks(s);
    return;
  }
  SendOut(s);
}

void DoorCrLf() { DoorWrite("\r\n"); }
void DoorWriteLn(const std::string& text) { DoorWrite(text + "\r\n"); }
void DoorClrScr() { DoorWrite(AnsiClearScreen()); }

void DoorTextAttr(uint8_t attr) {
  SetTextAttrMirror(attr);
  DoorWrite(AnsiAttr(attr));
  ColourSent();
}

void DoorTextBackground(uint8_t colour) {
  MirrorTextBackground(colour);
  DoorWrite(AnsiBackground(colour));
  ColourSent();
}

void DoorTextColor(uint8_t colour) {
  MirrorTextColor(colour);
  DoorWrite(AnsiForeground(colour));
  ColourSent();
}

void DoorTextColorBlink(uint8_t colour, bool blink) {
  MirrorTextColor(colour);
  DoorWrite(AnsiForeground(colour));
  DoorWrite(AnsiAttrSwitch(blink));
  ColourSent();
}

void DoorCursorUp(uint8_t n) { DoorWrite(AnsiCursorUp(n)); }
void DoorCursorDown(uint8_t n) { DoorWrite(AnsiCursorDown(n)); }
void DoorCursorRight(uint8_t n) { DoorWrite(AnsiCursorRight(n)); }
void DoorCursorLeft(uint8_t n) { DoorWrite(AnsiCursorLeft(n)); }
void DoorCursorSave() { DoorWrite(AnsiCursorSave()); }
void DoorCursorRestore() { DoorWrite(AnsiCursorRestore()); }
void DoorGotoX(uint8_t x) { DoorWrite(AnsiGotoX(x)); }
void DoorGotoY(uint8_t y) { DoorWrite(AnsiGotoY(y)); }
void DoorGotoXY(uint8_t x, uint8_t y) { DoorWrite(AnsiGotoXY(x, y)); }

void DoorWriteCentered(const std::string& text) {
  const int32_t length =
      int32_t(Session.BacktickCodes ? StripBacktickCodes(text).size() : text.size());
  DoorGotoX(uint8_t(std::max(1, (80 - length) / 2 + 1)));
  DoorWrite(text);
}

void DoorDisplayFileText(const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) {
    DoorWriteLn(path + ": the file cannot be read");
    DoorWrite("Hit a key to continue");
    DoorReadKey();
    return;
  }
  bool first = true;
  ForEachLine(data, [&](std::string_view line) {
    if (!first) DoorCrLf();
    DoorWrite(std::string(line));
    first = false;
  });
}

void DoorDisplayFile(const std::string& path) {
  const TScopedValue raw(RawDisplay, true);
  DoorDisplayFileText(path);
}

}  // namespace vexil
