/*
 * Runs a door session. DoorStartup reads the command line, the environment or a drop file, chooses
 * between the local console and the caller's socket, and opens the link. From then on all output
 * passes through DoorWrite, which acts on pipe and backtick codes before SendOut sends the text.
 * Input comes through DoorReadKey, whose waits are cut into slices so that DoorCheckTimers can
 * check carrier, idle time and time left once a second, calling the On* hooks. DoorStartup relies
 * on OnCLP, OnLocalLogin and OnUsage holding what InitDoor gives them.
 */
#include "door/door.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "door/ansi.h"
#include "door/attrmirror.h"
#include "door/dropfile.h"
#include "door/localscreen.h"
#include "door/sock.h"
#include "door/strutil.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace vexil {

TDoorDropInfo DropInfo;
TDoorLastKey LastKey;
int32_t LightBarIndex = 0;
std::vector<std::string> LightBarItems;
TDoorMOREPrompts MOREPrompts;
std::string ProgName;
TDoorSession Session;

TDoorCLPProc OnCLP;
TDoorProc OnCarrierLost;
TDoorProc OnLocalLogin;
TDoorProc OnStatusBar;
TDoorSysopKeyFunc OnSysopKey;
TDoorProc OnIdleTimeout;
TDoorWarningProc OnIdleWarning;
TDoorProc OnTimeExpired;
TDoorWarningProc OnTimeWarning;
TDoorProc OnUsage;

bool RawDisplay = false;
TDoorProc OldExitProc;
bool LocalMode = true;

// Also serves as a reset. OnCLP, OnSysopKey and both warning hooks start empty, so those events
// call nothing until a program sets them; the other hooks go to the Default* procedures.
void InitDoor() {
  DropInfo = TDoorDropInfo{};
  LastKey = TDoorLastKey{};
  LightBarIndex = 0;
  LightBarItems.clear();
  // The second prompt carries pipe colour codes.
  MOREPrompts = TDoorMOREPrompts{" <MORE>", " |0A<|02MORE|0A>", 7};
  ProgName.clear();
  Session = TDoorSession{};

  OnCLP = nullptr;
  OnCarrierLost = DefaultCarrierLost;
  OnLocalLogin = DefaultLocalLogin;
  OnStatusBar = DefaultStatusBar;
  OnSysopKey = nullptr;
  OnIdleTimeout = DefaultIdleTimeout;
  OnIdleWarning = nullptr;
  OnTimeExpired = DefaultTimeExpired;
  OnTimeWarning = nullptr;
  OnUsage = DefaultUsage;

  RawDisplay = false;
  OldExitProc = nullptr;
  LocalMode = true;
}

bool DoorIsLocal() { return LocalMode; }

namespace {

constexpr uint8_t ESC = 27;

// Whole seconds between two date-times. The difference goes to the nearest millisecond first, so
// floating-point error never moves a result by one second.
int64_t WholeSeconds(double a, double b) {
  // Example: two times 1.9996 s apart give 1999.6 ms. Adding 0.5 gives 2000.1, which truncates to
  // 2000 ms, so the result is 2 seconds.
  const double days = a > b ? a - b : b - a;
  const double ms = days * double(MsPerDay) + 0.5;
  // Past 9e18 ms the cast to int64 could leave its range, so the answer is capped at 9e15 seconds.
  if (ms >= 9.0e18) return int64_t(9.0e15);
  return int64_t(ms) / 1000;
}

int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Milliseconds until the once-a-second check is due again; 0 when it is due now.
int32_t MsToNextCheck() {
  // Session.LastTick is 0 at session start, so the difference is huge and the first check falls
  // due at once.
  const double days = NowDateTime() - Session.LastTick;
  const double ms = (days < 0 ? -days : days) * double(MsPerDay) + 0.5;
  return ms >= 1000 ? 0 : 1000 - int32_t(ms);
}

// The file name the program was started under, without its directory.
std::string ProgramFileName() {
  const std::string path = ParamStr(0);
  // Where the separator is a backslash, a forward slash also ends the directory.
  const size_t cut = path.find_last_of(PathSeparator() == '\\' ? "\\/" : "/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A line on the local console only (standard output), never to the caller.
void LocalLine(const std::string& text) { ConsoleWrite(text + "\r\n"); }

// Clears the local console, shows the lines between empty ones and ends the program after a
// pause long enough to read them.
[[noreturn]] void MessageScreen(std::initializer_list<std::string> lines) {
  ConsoleClrScr();
  LocalLine("");
  for (const std::string& line : lines) LocalLine(line);
  LocalLine("");
  ConsoleFlush();
  SleepMs(2500);
  Halt(0);
}

// Sends text as it is: to the caller's socket or the local console, and in the Windows builds
// also onto the local console through the ANSI interpreter so the sysop sees the caller's screen.
void SendOut(const std::string& text) {
#ifdef _WIN32
  // With RawDisplay set, the caller still gets the bytes, but the local console is not given them
  // to interpret.
  if (!LocalMode) {
    SockWriteText(text);
    if (!RawDisplay) AnsiLocalWrite(text);
  } else {
    AnsiLocalWrite(text);
  }
#else
  // Outside Windows the interpreter is not used: local text goes to ConsoleWriteRaw, and socket
  // text goes only to the caller.
  if (LocalMode) {
    ConsoleWriteRaw(text);
    ConsoleFlush();
  } else {
    SockWriteText(text);
  }
#endif
}

// Digits 1 to 9 select those colours. The codes 0, !, @, #, $ and % select 10 to 15, * selects 0,
// and b and y blink.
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
  // Each code first flushes the text before it, so text and colour changes reach the caller in
  // their order.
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
      // "`r" consumes one more byte even when it is not a digit from 0 to 7, but only such a digit
      // sets the background, as in "`r1".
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
      // The prompt is itself backtick-coded and shows eight characters, which the next line covers
      // with spaces and then steps back over.
      DoorWrite("`r0  `2<`0MORE`2>");
      DoorReadKey();
      DoorWrite(std::string(8, '\b') + std::string(8, ' ') + std::string(8, '\b'));
    } else if (code == '|') {
      // A spinner: each character shows for 100 ms and is then backspaced over.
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

// Waits at most ms for the caller's socket, and in the Windows builds with `console` also for
// the local keyboard.
void WaitCallerInput(int32_t ms, bool console) {
  // Bytes already buffered from the socket count as input, so there is no wait.
  if (ms <= 0 || !SockInBuf.empty()) return;
  const TSocket s = SocketAdopt(DropInfo.ComNum);
  // Once the link is gone a closed socket reads as always ready: only time is left to wait for.
  if (!SockCarrier() || s == NoSocket) {
    SleepMs(ms);
    return;
  }
#ifdef _WIN32
  // One wait cannot cover a socket and the console here, so the socket wait comes in slices
  // with a look at the sysop's keyboard between them.
  if (!console) {
    // A failed wait still takes its time, so callers that loop on it do not spin.
    if (SocketWait(s, seRead, ms) < 0) SleepMs(ms);
    return;
  }
  bool failed = false;
  // The lambda returns true on socket data, a console key or a select error. It returns false once
  // its time has run out in slices of up to 50 ms.
  WaitForInput(ms, [&](int32_t t) {
    for (;;) {
      const int32_t slice = std::min(t, 50);
      const int32_t ready = SocketSelect(s, seRead, slice);
      if (ready > 0 || ConsoleKeyPressed()) return true;
      if (ready < 0) {
        failed = true;
        return true;
      }
      t -= slice;
      if (t <= 0) return false;
    }
  });
  if (failed) SleepMs(ms);
#else
  (void)console;
  if (SocketWait(s, seRead, ms) < 0) SleepMs(ms);
#endif
}

// Waits at most ms for a key of the local keyboard. The console offers no wait with a limit, so
// it is looked at every 10 ms.
void WaitConsoleInput(int32_t ms) {
  if (ms <= 0) return;
  // The key is looked at before each sleep, so a key already waiting ends the wait without any
  // sleep.
  WaitForInput(ms, [](int32_t t) {
    for (;;) {
      if (ConsoleKeyPressed()) return true;
      if (t <= 0) return false;
      const int32_t slice = std::min(t, 10);
      SleepMs(slice);
      t -= slice;
    }
  });
}

// The rest of an escape sequence from the caller: up to 10 looks, 50 ms apart at most.
bool AwaitEscapeByte() {
  // At most about 500 ms pass before a lone ESC is taken as the Escape key.
  for (int32_t i = 0; i < 10; ++i) {
    if (SockCharReady()) return true;
    WaitCallerInput(50, false);
  }
  return SockCharReady();
}

// Calls a hook through a copy, so a hook that replaces itself stays alive while it runs.
void CallHook(const TDoorProc& hook) {
  if (TDoorProc call = hook) call();
}

void CallWarning(const TDoorWarningProc& hook, int32_t seconds) {
  // Fires 1 second past a whole minute when at most five minutes remain, passing the minutes: 301
  // s gives 5, 61 gives 1 and 1 gives 0.
  if (seconds % 60 == 1 && seconds / 60 <= 5 && hook) {
    TDoorWarningProc call = hook;
    call(uint8_t(seconds / 60));
  }
}

}  // namespace

void DoorWrite(const std::string& text) {
  std::string s = text;
  // Pipe codes are turned to ANSI before backticks are looked for. Pipe codes need at least three
  // characters and backtick codes two, and RawDisplay passes the text through untouched.
  if (Session.PipeCodes && !RawDisplay && s.size() >= 3 && s.find('|') != std::string::npos)
    s = PipeCodesToAnsi(s);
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
  // The mirror is set before the sequence is built, because AnsiAttr reads the mirrored background
  // back for low foreground colours.
  SetTextAttrMirror(attr);
  DoorWrite(AnsiAttr(attr));
}

void DoorTextBackground(uint8_t colour) {
  MirrorTextBackground(colour);
  DoorWrite(AnsiBackground(colour));
}

void DoorTextColor(uint8_t colour) {
  MirrorTextColor(colour);
  DoorWrite(AnsiForeground(colour));
}

void DoorTextColorBlink(uint8_t colour, bool blink) {
  // MirrorTextColor with a colour up to 15 clears the mirror's blink bit. AnsiAttrSwitch then
  // either adds blink on the line, or resets and sends the mirrored colours again.
  MirrorTextColor(colour);
  DoorWrite(AnsiForeground(colour));
  DoorWrite(AnsiAttrSwitch(blink));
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
  // Example: a 20-character text starts at column 31. Texts of 79 characters or more start at
  // column 1.
  DoorGotoX(uint8_t(std::max(1, (80 - length) / 2 + 1)));
  DoorWrite(text);
}

void DoorDisplayFileText(const std::string& path) {
  std::string data;
  // A file that cannot be read shows a notice and waits for a key; the door goes on.
  if (!ReadWholeFile(path, data)) {
    DoorWriteLn(path + ": the file cannot be read");
    DoorWrite("Hit a key to continue");
    DoorReadKey();
    return;
  }
  // CR LF, LF and a lone CR each end a line.
  std::string line;
  bool first = true;
  // CR LF goes between lines, not after the last one, so a final line ending adds no empty line.
  // Empty lines inside the file are kept.
  auto send = [&] {
    if (!first) DoorCrLf();
    DoorWrite(line);
    line.clear();
    first = false;
  };
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' || data[i] == '\n') {
      if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      send();
    } else {
      line += data[i];
    }
  }
  if (!line.empty()) send();
}

void DoorDisplayFile(const std::string& path) {
  const bool was = RawDisplay;
  // RawDisplay keeps pipe and backtick codes in the file from being acted on, and its previous
  // value comes back afterwards.
  RawDisplay = true;
  DoorDisplayFileText(path);
  RawDisplay = was;
}

bool DoorKeyPressed() {
  // Runs the timers first, so polling for keys also keeps the once-a-second checks going.
  DoorCheckTimers();
  if (LocalMode) return ConsoleKeyPressed();
#ifdef _WIN32
  return SockCharReady() || ConsoleKeyPressed();
#else
  return SockCharReady();
#endif
}

void DoorWaitInput(int32_t ms) {
  // With timers on, no wait lasts past the next due check.
  if (Session.TimersOn) ms = std::min(ms, MsToNextCheck());
  if (ms <= 0) return;
  if (LocalMode) WaitConsoleInput(ms);
  else WaitCallerInput(ms, true);
}

char DoorReadKey() {
  LastKey.Location = lkNone;
  uint8_t key = 0;
  // Loops until a key is taken. Bytes that make no key, such as an ESC [ sequence with an unknown
  // final byte, are consumed and the wait starts again.
  while (LastKey.Location == lkNone) {
    // Waiting keeps the once-a-second checks going; a local session without them waits in the
    // console's own key reader.
    if (!LocalMode || Session.TimersOn)
      while (!DoorKeyPressed()) DoorWaitInput(1000);
    if (LocalMode) {
      key = uint8_t(ConsoleReadKey());
      LastKey.Extended = key == 0;
      // An extended key arrives as 0 followed by its scan code. The scan code becomes the key,
      // with Extended set.
      if (key == 0) key = uint8_t(ConsoleReadKey());
      LastKey.Location = lkUser;
      break;
    }
    if (SockCharReady()) {
      const uint8_t b = SockReadChar();
      if (b != ESC) {
        key = b;
        LastKey.Extended = false;
        LastKey.Location = lkUser;
      } else if (!AwaitEscapeByte() || SockPeekChar() != '[') {
        key = ESC;
        LastKey.Extended = false;
        LastKey.Location = lkUser;
      } else {
        SockReadChar();
        if (AwaitEscapeByte()) {
          const char letter = char(SockReadChar());
          const char* const arrows = "AHBPCMDK";  // final byte, then its scan-code letter
          // For example, ESC [ A gives 'H' with Extended set.
          for (int32_t i = 0; i < 8; i += 2) {
            if (letter == arrows[i]) {
              key = uint8_t(arrows[i + 1]);
              LastKey.Extended = true;
              LastKey.Location = lkUser;
            }
          }
        }
      }
    }
#ifdef _WIN32
    if (LastKey.Location == lkNone && ConsoleKeyPressed()) {
      const uint8_t c = uint8_t(ConsoleReadKey());
      if (c != 0) {
        key = c;
        LastKey.Extended = false;
        LastKey.Location = lkSysOp;
      } else {
        const uint8_t scan = uint8_t(ConsoleReadKey());
        // An extended sysop key goes first to OnSysopKey. When that returns true the key is used
        // up and the loop waits again.
        TDoorSysopKeyFunc hook = OnSysopKey;
        if (!(hook && hook(scan))) {
          key = scan;
          LastKey.Extended = true;
          LastKey.Location = lkSysOp;
        }
      }
    }
#endif
  }
  LastKey.Ch = key;
  LastKey.KeyTime = NowDateTime();
  return char(key);
}

std::string DoorInput(const std::string& defaultText, const std::string& allowed, char mask,
                      uint8_t width, uint8_t maxLength, uint8_t attr) {
  // Escape returns this text, cut to maxLength, whatever was typed.
  const std::string original = defaultText.substr(0, maxLength);
  const size_t w = width;
  std::string s = original;
  const uint8_t savedAttr = GetAttrMirror();
  DoorTextAttr(attr);
  size_t p = 0;  // the cursor's offset within the field
  auto shown = [&](const std::string& text) {
    return mask != 0 ? std::string(text.size(), mask) : text;
  };
  // Steps back over the field and draws it again. When the text is as wide as the field or wider,
  // only its last width characters show and the cursor sits at the field's end; with width 10 and
  // 12 characters typed, characters 3 to 12 show.
  auto redraw = [&] {
    if (p > 0) DoorWrite(AnsiCursorLeft(uint8_t(p)));
    if (s.size() >= w) {
      DoorWrite(shown(s.substr(s.size() - w)));
      p = w;
    } else {
      DoorWrite(shown(s) + std::string(w - s.size(), ' ') + AnsiCursorLeft(uint8_t(w - s.size())));
      p = s.size();
    }
  };
  redraw();
  uint8_t key;
  do {
    key = uint8_t(DoorReadKey());
    // Key 8 is backspace and 25 clears the whole text. Enter (13) and Escape (27) end the loop.
    if (key == 8 && !s.empty()) {
      s.pop_back();
      if (s.size() >= w) {
        redraw();
      } else {
        // While the text fits, a step back, a space and a step back erase the last character
        // without a redraw.
        DoorWrite("\b \b");
        --p;
      }
    } else if (key == 25 && !s.empty()) {
      s.clear();
      redraw();
    } else if (key != 0 && allowed.find(char(key)) != std::string::npos &&
               s.size() < maxLength) {
      s += char(key);
      if (s.size() > w) {
        redraw();
      } else {
        DoorWrite(std::string(1, mask != 0 ? mask : char(key)));
        ++p;
      }
    }
  } while (key != 27 && key != 13);
  DoorTextAttr(savedAttr);
  DoorCrLf();
  return key == 27 ? original : s;
}

void DoorCheckTimers() {
  if (!Session.TimersOn) return;
  // Runs at most once per whole second since the last tick.
  if (WholeSeconds(NowDateTime(), Session.LastTick) < 1) return;
  // The hooks run in this order. A hook that ends the program, as the defaults do, stops the later
  // checks.
  if (!DoorCarrierOK()) CallHook(OnCarrierLost);
  if (Session.DoIdleCheck && DoorSecondsIdle() > Session.MaxIdle) CallHook(OnIdleTimeout);
  if (Session.DoIdleCheck)
    CallWarning(OnIdleWarning, Clamp32(int64_t(Session.MaxIdle) - DoorSecondsIdle()));
  if (DoorSecondsLeft() < 1) CallHook(OnTimeExpired);
  CallWarning(OnTimeWarning, DoorSecondsLeft());
#ifdef _WIN32
  if (!LocalMode) CallHook(OnStatusBar);
#endif
  // The tick is taken after the hooks, so time spent in them does not count toward the next
  // second.
  Session.LastTick = NowDateTime();
}

int32_t DoorSecondsIdle() { return Clamp32(WholeSeconds(NowDateTime(), LastKey.KeyTime)); }

int32_t DoorSecondsLeft() {
  return Clamp32(int64_t(DropInfo.MaxSeconds) - WholeSeconds(NowDateTime(), Session.TimeOn));
}

bool DoorCarrierOK() { return LocalMode || SockCarrier(); }

bool DoorOpenComm() {
  if (LocalMode) return true;
  SockSetHandle(DropInfo.ComNum);
  // A handle that is no socket, or a caller who hung up before the door started, is no carrier.
  if (SocketSelect(SocketAdopt(DropInfo.ComNum), seRead, 0) < 0) return false;
  SockCharReady();
  return SockCarrier();
}

void DoorCloseComm(bool shutDown) {
  if (!LocalMode) SockClose(shutDown);
}

bool DoorLightBar(int32_t rows) {
  // Shows no more items than there are rows or items. With none there is nothing to choose, and
  // false comes back.
  const int32_t count = std::min(rows, int32_t(LightBarItems.size()));
  if (count <= 0) return false;
  LightBarIndex = std::clamp(LightBarIndex, 0, count - 1);
  const uint8_t savedAttr = GetAttrMirror();
  // Each item is drawn relative to the saved cursor position, so the caller must first save the
  // cursor at the list's top with DoorCursorSave.
  auto draw = [&](int32_t i) {
    DoorCursorRestore();
    if (i > 0) DoorCursorDown(uint8_t(i));
    DoorTextAttr(i == LightBarIndex ? 0x1F : 0x07);
    DoorWrite(LightBarItems[size_t(i)]);
  };
  for (int32_t i = 0; i < count; ++i) draw(i);
  for (;;) {
    const char key = DoorReadKey();
    const int32_t old = LightBarIndex;
    // Up is 8 and 4, or the H and K that DoorReadKey gives for the up and left arrows. Down is 2
    // and 6, or P and M for the down and right arrows.
    if (std::string("84HK").find(key) != std::string::npos && key != 0)
      LightBarIndex = std::max(0, LightBarIndex - 1);
    else if (std::string("26PM").find(key) != std::string::npos && key != 0)
      LightBarIndex = std::min(count - 1, LightBarIndex + 1);
    else if (key == 13 || key == 'Q' || key == 'q') {
      DoorTextAttr(savedAttr);
      // Enter returns true with LightBarIndex on the choice, and Q returns false. The earlier
      // attribute comes back either way.
      return key == 13;
    }
    if (old != LightBarIndex) {
      draw(old);
      draw(LightBarIndex);
    }
  }
}

void DoorShutdown() {
  DoorCloseComm(false);
  LightBarItems.clear();
}

void DoorStartup() {
  bool local = true;
  std::string path;
  int32_t node = 0;
  int32_t socket = -99;  // not given
  bool stdio = false;
  // A parameter starts with - or /, then one letter in either case, then its value joined on, so
  // "-N1" sets node 1. Letters other than ?, D, N, S and X go to OnCLP.
  for (int32_t i = 1; i <= ParamCount(); ++i) {
    const std::string param = ParamStr(i);
    if (param.size() < 2 || (param[0] != '-' && param[0] != '/')) continue;
    const char letter = char(UpCaseAscii(static_cast<unsigned char>(param[1])));
    const std::string value = param.substr(2);
    switch (letter) {
      // "-?" leaves the session non-local without a path or socket, so on its own it ends in the
      // usage branch.
      case '?': local = false; break;
      case 'D': local = false; path = value; break;
      case 'N': node = NumberOr(value, 0); break;
      // An unreadable socket number becomes -1.
      case 'S': local = false; socket = NumberOr(value, -1); break;
      case 'X': stdio = true; break;
      default:
        if (TDoorCLPProc hook = OnCLP) hook(letter, value);
        break;
    }
  }
  // The drop file named in the environment counts only when no parameter has already asked for a
  // non-local start.
  if (local && !GetEnv("BBSDEV_DRP").empty()) {
    path = GetEnv("BBSDEV_DRP");
    local = false;
  }

  if (local) {
    DropInfo.Node = node;
    LocalMode = true;
    if (TDoorProc hook = OnLocalLogin) {
      hook();
      DoorClrScr();
    }
  } else if (socket >= 0 && node > 0) {
    // A socket from the command line also needs a node above 0. Without both, and without a path,
    // the usage screen ends the program.
    DropInfo.ComNum = socket;
    DropInfo.ComType = 2;
    DropInfo.Node = node;
    LocalMode = false;
#ifndef _WIN32
  } else if (socket == -1 && node > 0) {
    // Socket -1 with a node runs locally while keeping comm type 2.
    DropInfo.ComNum = -1;
    DropInfo.ComType = 2;
    DropInfo.Node = node;
    LocalMode = true;
#endif
  } else if (!path.empty()) {
    const std::string upper = UpperAscii(path);
    const bool exists = FileExists(path);
    // Each name is matched anywhere in the upper-cased path, and only for a file that exists.
    // Anything else shows a notice and ends the program.
    auto names = [&](const char* text) { return exists && upper.find(text) != std::string::npos; };
    if (names("BBSDEV.DRP")) ReadBbsdevDrp(path);
    else if (names("DOOR32.SYS")) ReadDoor32Sys(path);
    else if (names("DOOR.SYS")) ReadDoorSys(path);
    else if (names("DORINFO")) ReadDorinfoDef(path);
    else if (names("INFO.")) ReadInfoFile(path);
    else MessageScreen({"  Drop File Does Not Exist Or Is Not Supported:", "  " + path});
    if (DropInfo.ComType == 0) {
      LocalMode = true;
    } else if (DropInfo.ComType == 1 || DropInfo.ComType == 2) {
      // Comm types 1 and 2 use the handle from the drop file unless -X asked for local input and
      // output.
      if (stdio) LocalMode = true;
      else if (DropInfo.ComNum >= 0) LocalMode = false;
#ifndef _WIN32
      else if (DropInfo.ComNum == -1) LocalMode = true;
#endif
      else MessageScreen({"  Invalid comm number: " + std::to_string(DropInfo.ComNum)});
    }
    // Comm type 3 and above run locally: LocalMode stays as it was.
  } else {
    CallHook(OnUsage);
    Halt(0);
  }

  const double now = NowDateTime();
  LastKey.KeyTime = now;
  Session.TimeOn = now;
  // Either name fills in for the other when it is empty.
  DropInfo.DisplayRealName = DropInfo.RealName.empty() ? DropInfo.Alias : DropInfo.RealName;
  DropInfo.DisplayAlias = DropInfo.Alias.empty() ? DropInfo.RealName : DropInfo.Alias;

  if (!LocalMode) {
    if (!DoorOpenComm()) MessageScreen({"  No Carrier Detected"});
    // The platform's end-of-program chain runs every registered procedure in turn, so nothing
    // needs to be handed on from here: OldExitProc stays empty.
    AddExitProc(DoorExitProc);
    Session.TimersOn = true;
    Session.LastTick = 0;
    DoorClrScr();
#ifdef _WIN32
    ConsoleSetWindow(1, 1, 80, 24);  // row 25 holds the status bar
#endif
  }
}

void DoorExitProc() {
  if (TDoorProc previous = OldExitProc) AddExitProc(previous);
  OldExitProc = nullptr;
  DoorTextAttr(7);
  // Moving 255 down and 255 left brings the cursor to the bottom-left corner, since ANSI terminals
  // stop cursor moves at the screen's edge.
  DoorCursorDown(255);
  DoorCursorLeft(255);
  if (!LocalMode) DoorCloseComm(false);
}

void DefaultCarrierLost() {
  // The caller is gone, so the notice goes only to the local console.
  SetTextAttrMirror(15);
  ConsoleClrScr();
  LocalLine("");
  LocalLine("   Caller Dropped Carrier.  Returning To BBS...");
  ConsoleFlush();
  SleepMs(2500);
  Halt(0);
}

namespace {

// This notice goes through DoorWrite, so the caller sees it too.
void EndVisit(const std::string& message) {
  DoorTextAttr(15);
  DoorClrScr();
  DoorCrLf();
  DoorWriteLn(message);
  SleepMs(2500);
  Halt(0);
}

}  // namespace

void DefaultIdleTimeout() { EndVisit("  Idle Time Limit Exceeded.  Returning To BBS..."); }
void DefaultTimeExpired() { EndVisit("  Your Time Has Expired.  Returning To BBS..."); }

void DefaultLocalLogin() {
  DoorTextAttr(7);
  DoorClrScr();
  DoorCrLf();
  DoorCrLf();
  DoorWriteLn("  |1F  LOCAL LOGIN - FOR NODE " + std::to_string(DropInfo.Node) + "|07");
  DoorCrLf();
  DoorCrLf();
  DoorWriteLn("  |09Run " + ProgramFileName() + " /? for command-line usage help|07");
  DoorCrLf();
  std::string answer;
  do {
    DoorWrite("  |0AName or handle |0F:|07 ");
    // Escape gives back the default "SYSOP", and only letters and spaces can be typed. An empty
    // answer asks again.
    answer = DoorInput("SYSOP", "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM ", 0, 40,
                       40, 0x1F);
  } while (answer.empty());
  DropInfo.RealName = answer;
  DropInfo.Alias = answer;
}

void DefaultUsage() {
  const std::string program = ProgramFileName();
  ConsoleClrScr();
  for (const std::string& line : {
           std::string(),
           " USAGE: " + program + " <PARAMETERS>",
           std::string(),
           std::string(" Load settings from a dropfile (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF or INFO.*)"),
           std::string("  -D         PATH\\FILENAME OF DROPFILE"),
           " Example: " + program + " -DC:\\BBS\\NODE1\\DOOR32.SYS",
           std::string(),
           std::string(" Pass settings on command-line"),
           std::string("  -N         NODE NUMBER"),
           std::string("  -S         SOCKET HANDLE"),
           " Example: " + program + " -N1 -S1000",
           std::string(),
           std::string(" Run in local mode"),
           std::string("  -L         LOCAL MODE"),
           " Example: " + program + " -L",
           std::string(),
           std::string(" Optional parameters"),
           std::string("  -X         DISABLE COMM ROUTINES (STDIO MODE)"),
           std::string(),
       })
    LocalLine(line);
  ConsoleFlush();
  Halt(0);
}

void DefaultStatusBar() {
  std::string frame(80, ' ');
  // Marker bytes at columns 1, 29, 49, 63 and 80 frame the fields that are written over the frame
  // below.
  for (const int32_t column : {1, 29, 49, 63, 80}) frame[size_t(column - 1)] = '\xFE';
  auto padded = [](std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
  };
  // Row 25 is kept free by the 80 by 24 window that DoorStartup sets in Windows builds. There
  // DoorCheckTimers calls OnStatusBar each second for a remote caller.
  LocalWriteAt(frame, 1, 25, 0x1E);
  LocalWriteAt(padded(DropInfo.RealName, 22), 3, 25, 0x1F);
  LocalWriteAt(ProgName, 31, 25, 0x1F);
  LocalWriteAt(padded("Idle: " + FormatMS(DoorSecondsIdle()), 11), 51, 25, 0x1F);
  LocalWriteAt("Left: " + FormatHMS(DoorSecondsLeft()), 65, 25, 0x1F);
}

}  // namespace vexil
