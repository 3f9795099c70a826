// The console on a terminal: every change goes out as ANSI sequences, and the cells the console
// wrote are kept here, because a terminal cannot be asked for them.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keydecode.h"
#include "platform/process.h"

namespace vexil {

void OsFlush();

namespace {

// The most one write hands a terminal: a pseudo-terminal with any room has room for this much.
constexpr size_t WritePiece = 128;

// Waits at most ms for standard output to take more; true when it may. A signal ends the wait.
bool RoomToWrite(int32_t ms) {
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  // A hang-up or an error counts as room: the write after it tells.
  return ::poll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

class TRealTerminal : public TTerminalIo {
public:
  // A reader that takes nothing must not hold the door here for good (no key poll runs inside a
  // write): the wait for room is bounded through the clock, and a signal that ends the visit
  // ends it at once. Pieces small enough that a terminal or pipe with room takes each whole, so
  // a write never blocks past the wait.
  void Write(const char* data, size_t size) override {
    int64_t progress = NowMs();
    while (size > 0 && !lost_) {
      if (!RoomToWrite(0)) {
        if (EndSignalled()) return;
        const int64_t now = NowMs();
        if (now < progress) progress = now;  // a clock set back counts from now
        const int64_t left = ConsoleStallMs - (now - progress);
        if (left <= 0) {
          lost_ = true;
        } else if (!WaitForInput(int32_t(left), RoomToWrite)) {
          if (EndSignalled()) return;
          if (NowMs() - progress >= ConsoleStallMs) lost_ = true;
        }
        continue;
      }
      const ssize_t n = ::write(STDOUT_FILENO, data, size < WritePiece ? size : WritePiece);
      if (n > 0) {
        data += n;
        size -= size_t(n);
        progress = NowMs();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return;  // the terminal is gone: nothing more can be shown
      }
    }
  }

  bool OutputLost() override { return lost_; }
  // A new start of the console (tests start it again) has a terminal that takes output.
  void Restart() { lost_ = false; }

  bool WaitInput(int32_t ms) override {
    if (closed_) {
      // Nothing can come any more; still take the time, or a key wait would spin.
      if (ms > 0) {
        timespec t{ms / 1000, long(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
      }
      return false;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
    // A hang-up, an error or no input at all: the read that follows tells which.
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  int32_t ReadByte() override {
    if (closed_) return -1;
    unsigned char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
    return -1;
  }

  bool Ended() override { return closed_; }

private:
  bool closed_ = false;
  bool lost_ = false;
};

struct TCell {
  char ch = ' ';
  uint8_t attr = 7;
};

struct TTerm {
  TRealTerminal real;
  TTerminalIo* io = nullptr;  // nullptr: real
  std::string out;            // not yet written

  TCell cells[ConsoleHeight][ConsoleWidth];
  // Where the terminal's cursor stands and what colour it draws in, as far as we know.
  bool posKnown = false;
  int32_t termX = 1, termY = 1;
  int32_t termAttr = -1;
  bool termCursorOn = true;
  bool cursorKnown = true;  // false once raw output may have shown or hidden the cursor
  // Where the console's cursor should be shown, unless raw output has taken the cursor over (it
  // keeps it until the console draws or moves it again).
  int32_t wantX = 1, wantY = 1;
  bool rawOwnsCursor = true;

  // The terminal as it was before raw mode.
  bool taken = false;
  bool raw = false;
  termios saved{};

  TKeyDecoder keys;
};

TTerm& Term() {
  static TTerm term;
  return term;
}

TTerminalIo& Io() { return Term().io ? *Term().io : Term().real; }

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

void RestoreTerminal() {
  TTerm& t = Term();
  // After raw output (a local visit's ANSI passed straight through) neither the cursor nor the
  // colour is known: both are given back all the same.
  if (!t.termCursorOn || !t.cursorKnown) {
    Emit("\x1b[?25h");
    t.termCursorOn = true;
    t.cursorKnown = true;
  }
  if (t.termAttr != 7) {
    Emit("\x1b[0m");
    t.termAttr = 7;
  }
  OsFlush();
  if (t.raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
    t.raw = false;
  }
}

// A signal that ends the program outright still gives the terminal back: only calls that are
// safe inside a signal handler, then the signal's own end.
void RestoreOnFatalSignal(int sig) {
  static const char reset[] = "\x1b[0m\x1b[?25h";
  const ssize_t written = ::write(STDOUT_FILENO, reset, sizeof reset - 1);
  (void)written;
  TTerm& t = Term();
  if (t.raw) tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
  raise(sig);  // the handler was reset on entry: this is the default end
}

void RestoreOnFatalSignals() {
  struct sigaction action {};
  action.sa_handler = RestoreOnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP, SIGALRM,
                        SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
    struct sigaction old {};
    // A handler already there (a sanitizer's report, say) is left to do its work.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        (old.sa_flags & SA_SIGINFO) == 0)
      sigaction(sig, &action, nullptr);
  }
}

}  // namespace

void SetTerminalIo(TTerminalIo* io) {
  OsFlush();
  Term().io = io;
}

void OsConsoleTake() {
  TTerm& t = Term();
  if (t.io || t.taken) return;
  t.taken = true;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &t.saved) == 0) {
    termios raw = t.saved;
    // Keys one by one, unechoed, with every control key a key. Output processing stays on.
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) t.raw = true;
  }
  AddExitProc(RestoreTerminal);
  // Also when the chain is bypassed (a return from main without it, a library exit), and on a
  // signal that ends the program without it.
  std::atexit(RestoreTerminal);
  if (t.raw || isatty(STDOUT_FILENO)) RestoreOnFatalSignals();
}

bool OsConsoleAvailable() { return true; }

void OsConsoleStart(int32_t& x, int32_t& y, uint8_t& attr) {
  TTerm& t = Term();
  OsFlush();
  t.real.Restart();
  for (auto& row : t.cells) {
    for (auto& cell : row) cell = TCell{};
  }
  t.posKnown = false;
  t.termAttr = -1;
  t.termCursorOn = true;
  t.cursorKnown = true;
  t.keys = TKeyDecoder{};
  x = 1;
  y = 1;
  attr = 7;
  t.wantX = 1;
  t.wantY = 1;
  t.rawOwnsCursor = true;
}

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

void OsSetCursor(int32_t x, int32_t y) {
  TTerm& t = Term();
  if (t.wantX == x && t.wantY == y) return;
  t.wantX = x;
  t.wantY = y;
  t.rawOwnsCursor = false;
}

void OsShowCursor(bool on) {
  TTerm& t = Term();
  if (t.cursorKnown && t.termCursorOn == on) return;
  Emit(on ? "\x1b[?25h" : "\x1b[?25l");
  t.termCursorOn = on;
  t.cursorKnown = true;
}

// The terminal gets the colour when cells are drawn in it.
void OsSetAttr(uint8_t) {}

uint8_t OsCharAt(int32_t x, int32_t y) { return uint8_t(Term().cells[y - 1][x - 1].ch); }
uint8_t OsAttrAt(int32_t x, int32_t y) { return Term().cells[y - 1][x - 1].attr; }

void OsBeep() { Emit("\a"); }

void OsWriteRaw(const std::string& bytes) {
  TTerm& t = Term();
  t.out += bytes;
  // Whatever the bytes did, the terminal's cursor and colour are no longer known.
  t.posKnown = false;
  t.termAttr = -1;
  t.cursorKnown = false;
  t.rawOwnsCursor = true;
}

void OsFlush() {
  TTerm& t = Term();
  if (!t.rawOwnsCursor) EmitGoto(t.wantX, t.wantY);
  if (t.out.empty()) return;
  std::string out;
  out.swap(t.out);
  Io().Write(out.data(), out.size());
}

bool OsPollKey(int32_t& key) {
  TKeyDecoder& d = Term().keys;
  if (d.PendingKey != 0) {
    key = d.PendingKey;
    d.PendingKey = 0;
    return true;
  }
  TTerminalIo& io = Io();
  const int64_t now = NowMs();
  while (io.WaitInput(0)) {
    const int32_t b = io.ReadByte();
    if (b < 0) break;
    key = ConsoleKeyStep(d, b, now);
    if (key != 0) return true;
  }
  key = ConsoleKeyStep(d, NoByte, now);
  return key != 0;
}

bool OsWaitInput(int32_t ms) { return Io().WaitInput(ms); }

bool OsInputEnded() { return Io().Ended(); }

bool OsOutputLost() { return Io().OutputLost(); }

int32_t OsKeyWaitMs() { return KeyStepWaitMs(Term().keys, NowMs()); }

}  // namespace vexil
