// The real terminal: its bounded writes and its reads, its raw mode, and giving it back as it
// was, at the end and on a signal that ends the program.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/posix/console_internal.h"
#include "platform/process.h"

namespace vexil {
namespace posixcon {
namespace {

// The most one write hands a terminal: a pseudo-terminal with any room has room for this much.
constexpr size_t WritePiece = 128;

// Waits at most ms for standard output to take more; true when it may. A signal ends the wait.
bool RoomToWrite(int32_t ms) {
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  // A hang-up or an error counts as room: the write after it tells.
  return ::poll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

}  // namespace

void TRealTerminal::Write(const char* data, size_t size) {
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

bool TRealTerminal::WaitInput(int32_t ms) {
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

int32_t TRealTerminal::ReadByte() {
  if (closed_) return -1;
  unsigned char c = 0;
  const ssize_t n = ::read(STDIN_FILENO, &c, 1);
  if (n == 1) return c;
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
  return -1;
}

namespace {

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
}  // namespace posixcon

using namespace posixcon;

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
  // signal that ends the program without it. At exit it runs only after every object first made
  // later than this line is gone: what it reaches is the terminal's state, made above, and the
  // clock, which is never destroyed.
  std::atexit(RestoreTerminal);
  if (t.raw || isatty(STDOUT_FILENO)) RestoreOnFatalSignals();
}

}  // namespace vexil
