#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "support/consolescreen.h"
#include "support/fakeclock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vexil {
namespace {

using ConsoleWindowing = TConsoleFixture;

TEST_F(ConsoleWindowing, TextWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  FillLetters();
  ConsoleSetWindow(11, 6, 20, 8);  // 10 wide, 3 high
  ConsoleSetTextAttr(0x1E);
  ConsoleWrite("0123456789abcdefghijKLMNOPQRSTuvw");
  // Four rows of text in a three-row window: the first scrolled away.
  EXPECT_EQ(Cells(6, 11, 10), "abcdefghij");
  EXPECT_EQ(Cells(7, 11, 10), "KLMNOPQRST");
  EXPECT_EQ(Cells(8, 11, 10), "uvw       ");
  EXPECT_EQ(ConsoleAttrAt(13, 8), 0x1E);
  EXPECT_EQ(ConsoleAttrAt(14, 8), 0x1E);  // the scrolled-in row is blank in the attribute
  EXPECT_EQ(ConsoleWhereX(), 4);
  EXPECT_EQ(ConsoleWhereY(), 3);
  // Outside the window nothing moved.
  EXPECT_EQ(Cells(6, 1, 10), std::string(10, 'F'));
  EXPECT_EQ(Cells(6, 21), std::string(60, 'F'));
  EXPECT_EQ(Cells(5), std::string(80, 'E'));
  EXPECT_EQ(Cells(9), std::string(80, 'I'));
  EXPECT_EQ(ConsoleAttrAt(10, 7), 7);
}

TEST_F(ConsoleWindowing, ControlBytesMoveTheCursorInsideTheWindow) {
  ConsoleSetWindow(5, 3, 14, 6);
  ConsoleWrite("abc\rX\nY\b\bZ\a");
  EXPECT_EQ(Cells(3, 5, 4), "Xbc ");
  // LF goes down only; BS stops at the window's left edge.
  EXPECT_EQ(Cells(4, 5, 4), "ZY  ");
  EXPECT_EQ(ConsoleWhereX(), 2);
  EXPECT_EQ(ConsoleWhereY(), 2);
  ConsoleWrite("\r\b\b");
  EXPECT_EQ(ConsoleWhereX(), 1);
  ConsoleWrite("\n\n\n\n");  // past the bottom: the window scrolls, the cursor stays on it
  EXPECT_EQ(ConsoleWhereY(), 4);
  EXPECT_EQ(Cells(3, 5, 4), "    ");
}

TEST_F(ConsoleWindowing, CursorMovesAreClampedToTheWindow) {
  ConsoleSetWindow(21, 11, 40, 15);
  struct Case {
    int32_t x, y, wantX, wantY;
  } cases[] = {{1, 1, 1, 1}, {20, 5, 20, 5}, {21, 6, 20, 5}, {0, 0, 1, 1}, {-5, 3, 1, 3},
               {255, 255, 20, 5}, {7, 2, 7, 2}};
  for (const Case& c : cases) {
    ConsoleGotoXY(c.x, c.y);
    EXPECT_EQ(ConsoleWhereX(), c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(ConsoleWhereY(), c.wantY) << c.x << "," << c.y;
  }
  ConsoleWrite("*");
  EXPECT_EQ(ConsoleCharAt(27, 12), '*');
  // A window that does not fit is refused and the old one stays.
  for (const TTextWindow bad : {TTextWindow{0, 1, 80, 25}, TTextWindow{1, 1, 81, 25},
                                TTextWindow{10, 5, 9, 6}, TTextWindow{1, 7, 80, 6},
                                TTextWindow{1, 1, 80, 26}}) {
    ConsoleSetWindow(bad.Left, bad.Top, bad.Right, bad.Bottom);
    EXPECT_EQ(ConsoleWindow().Left, 21);
    EXPECT_EQ(ConsoleWindow().Bottom, 15);
  }
}

TEST_F(ConsoleWindowing, ClearingAndLineEditsStayInsideTheWindow) {
  FillLetters();
  ConsoleSetWindow(11, 6, 20, 9);  // rows F G H I inside
  ConsoleSetTextAttr(0x17);
  ConsoleGotoXY(4, 2);
  ConsoleClrEol();
  EXPECT_EQ(Cells(7, 1, 25), "GGGGGGGGGGGGG       GGGGG");
  EXPECT_EQ(ConsoleAttrAt(20, 7), 0x17);
  EXPECT_EQ(ConsoleWhereX(), 4);

  ConsoleGotoXY(1, 2);
  ConsoleInsLine();
  EXPECT_EQ(Cells(6, 9, 14), "FFFFFFFFFFFFFF");
  EXPECT_EQ(Cells(7, 9, 14), "GG          GG");
  EXPECT_EQ(Cells(8, 9, 14), "HHGGG       HH");
  EXPECT_EQ(Cells(9, 9, 14), "IIHHHHHHHHHHII");  // the window's last row fell out
  EXPECT_EQ(Cells(10, 9, 14), "JJJJJJJJJJJJJJ");

  ConsoleGotoXY(1, 1);
  ConsoleDelLine();
  EXPECT_EQ(Cells(6, 9, 14), "FF          FF");
  EXPECT_EQ(Cells(7, 9, 14), "GGGGG       GG");
  EXPECT_EQ(Cells(8, 9, 14), "HHHHHHHHHHHHHH");
  EXPECT_EQ(Cells(9, 9, 14), "II          II");
  EXPECT_EQ(ConsoleAttrAt(15, 9), 0x17);

  ConsoleClrScr();
  for (int32_t y = 6; y <= 9; ++y) {
    const std::string edge(2, char('A' + y - 1));
    EXPECT_EQ(Cells(y, 9, 14), edge + std::string(10, ' ') + edge);
  }
  EXPECT_EQ(Cells(5), std::string(80, 'E'));
  EXPECT_EQ(Cells(10), std::string(80, 'J'));
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(ConsoleWindowing, ColourChangesKeepTheOtherHalfOfTheAttribute) {
  struct Case {
    uint8_t start;
    bool foreground;
    uint8_t colour, want;
  } cases[] = {{0x1E, true, 4, 0x14},    {0x9E, true, 4, 0x14},  {0x1E, true, 0x84, 0x94},
               {0x1E, true, 20, 0x94},   {0x1E, false, 3, 0x3E}, {0x9E, false, 12, 0xCE}};
  for (const Case& c : cases) {
    ConsoleSetTextAttr(c.start);
    if (c.foreground) {
      ConsoleTextColor(c.colour);
    } else {
      ConsoleTextBackground(c.colour);
    }
    EXPECT_EQ(ConsoleTextAttr(), c.want) << int(c.start) << " " << int(c.colour);
  }
}

TEST_F(ConsoleWindowing, CellsOutsideTheScreenReadAsBlankInSeven) {
  for (const auto& xy : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    EXPECT_EQ(ConsoleCharAt(xy.first, xy.second), ' ');
    EXPECT_EQ(ConsoleAttrAt(xy.first, xy.second), 7);
  }
}

#ifndef _WIN32

// A terminal as xterm draws: enough of it to follow what the console sends, so that the copy of
// the screen can be checked against what the terminal really shows.
class TVtScreen {
public:
  struct Cell {
    char ch = ' ';
    uint8_t attr = 7;
  };
  Cell cells[25][80];
  int32_t x = 1, y = 1;
  bool cursorOn = true;

  void Feed(const std::string& bytes) {
    for (const char c : bytes) Byte(static_cast<unsigned char>(c));
  }

private:
  uint8_t attr_ = 7;
  bool pendingWrap_ = false;
  int32_t top_ = 1, bottom_ = 25;
  int32_t state_ = 0;
  std::string params_;

  std::vector<int32_t> Params() const {
    std::vector<int32_t> v(1, 0);
    for (const char c : params_) {
      if (c == ';') {
        v.push_back(0);
      } else if (c >= '0' && c <= '9') {
        v.back() = v.back() * 10 + (c - '0');
      }
    }
    return v;
  }

  void Shift(int32_t from, int32_t n, bool up) {
    if (y < top_ || y > bottom_) return;
    for (int32_t k = 0; k < n; ++k) {
      if (up) {
        for (int32_t r = from; r < bottom_; ++r) std::copy(cells[r], cells[r] + 80, cells[r - 1]);
        for (Cell& c : cells[bottom_ - 1]) c = Cell{' ', attr_};
      } else {
        for (int32_t r = bottom_; r > from; --r) std::copy(cells[r - 2], cells[r - 2] + 80, cells[r - 1]);
        for (Cell& c : cells[from - 1]) c = Cell{' ', attr_};
      }
    }
  }

  void Sgr() {
    static const uint8_t unmap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (const int32_t v : Params()) {
      if (v == 0) attr_ = 7;
      if (v == 1) attr_ |= 0x08;
      if (v == 5) attr_ |= 0x80;
      if (v >= 30 && v <= 37) attr_ = uint8_t((attr_ & 0xF8) | unmap[v - 30]);
      if (v >= 40 && v <= 47) attr_ = uint8_t((attr_ & 0x8F) | (unmap[v - 40] << 4));
    }
  }

  void Final(char f) {
    const std::vector<int32_t> p = Params();
    const int32_t p1 = p.size() > 0 ? p[0] : 0;
    const int32_t p2 = p.size() > 1 ? p[1] : 0;
    if (f == 'H' || f == 'r' || f == 'L' || f == 'M') pendingWrap_ = false;
    if (!params_.empty() && params_[0] == '?') {
      if (params_ == "?25h") cursorOn = true;
      if (params_ == "?25l") cursorOn = false;
      return;
    }
    switch (f) {
      case 'H':
        y = std::clamp(p1 < 1 ? 1 : p1, 1, 25);
        x = std::clamp(p2 < 1 ? 1 : p2, 1, 80);
        break;
      case 'm': Sgr(); break;
      case 'K':
        for (int32_t c = x; c <= 80; ++c) cells[y - 1][c - 1] = Cell{' ', attr_};
        break;
      case 'J':
        for (auto& row : cells) for (Cell& c : row) c = Cell{' ', attr_};
        break;
      case 'r':
        top_ = p1 < 1 ? 1 : p1;
        bottom_ = p2 < 1 ? 25 : p2;
        x = 1;
        y = 1;
        break;
      case 'L': Shift(y, p1 < 1 ? 1 : p1, false); break;
      case 'M': Shift(y, p1 < 1 ? 1 : p1, true); break;
      default: ADD_FAILURE() << "unexpected sequence final " << f;
    }
  }

  void Byte(unsigned char b) {
    if (state_ == 1) {
      if (b == '[') {
        state_ = 2;
        params_.clear();
      } else {
        state_ = 0;
        ADD_FAILURE() << "unexpected ESC " << int(b);
      }
      return;
    }
    if (state_ == 2) {
      if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
        params_ += char(b);
      } else {
        state_ = 0;
        params_ += char(b);
        Final(char(b));
      }
      return;
    }
    if (b == 27) {
      state_ = 1;
      return;
    }
    if (b == 7) return;
    if (b < 32) {
      ADD_FAILURE() << "control byte " << int(b) << " sent to the terminal";
      return;
    }
    if (pendingWrap_) {
      pendingWrap_ = false;
      x = 1;
      if (y == bottom_) {
        Shift(top_, 1, true);
      } else if (y < 25) {
        ++y;
      }
    }
    cells[y - 1][x - 1] = Cell{char(b), attr_};
    if (x == 80) {
      pendingWrap_ = true;
    } else {
      ++x;
    }
  }
};

using TerminalConsole = TConsoleFixture;

// Whatever the console does, what the terminal shows is its copy of the screen, and the
// terminal's cursor stands where the console's does.
TEST_F(TerminalConsole, TheTerminalShowsWhatTheCopyHolds) {
  TVtScreen vt;
  std::mt19937 random(20261031);
  auto pick = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  auto check = [&](int32_t step) {
    ConsoleFlush();
    vt.Feed(Terminal.Output);
    Terminal.Output.clear();
    for (int32_t y = 1; y <= 25; ++y) {
      for (int32_t x = 1; x <= 80; ++x) {
        const unsigned char ch = ConsoleCharAt(x, y);
        const char shown = (ch < 32 || ch == 127) ? ' ' : char(ch);
        ASSERT_EQ(vt.cells[y - 1][x - 1].ch, shown) << "step " << step << " at " << x << "," << y;
        ASSERT_EQ(vt.cells[y - 1][x - 1].attr, ConsoleAttrAt(x, y)) << "step " << step;
      }
    }
    const TTextWindow w = ConsoleWindow();
    ASSERT_EQ(vt.x, w.Left + ConsoleWhereX() - 1) << "step " << step;
    ASSERT_EQ(vt.y, w.Top + ConsoleWhereY() - 1) << "step " << step;
    ASSERT_EQ(vt.cursorOn, ConsoleCursorVisible());
  };
  check(-1);
  for (int32_t step = 0; step < 3000; ++step) {
    switch (pick(0, 9)) {
      case 0: {
        const int32_t l = pick(1, 80), t = pick(1, 25);
        // Whole-width windows half of the time: they scroll with the terminal's own lines.
        const bool wide = pick(0, 1) == 0;
        ConsoleSetWindow(wide ? 1 : l, t, wide ? 80 : pick(l, 80), pick(t, 25));
        break;
      }
      case 1: ConsoleGotoXY(pick(0, 81), pick(0, 26)); break;
      case 2: ConsoleSetTextAttr(uint8_t(pick(0, 255))); break;
      case 3: ConsoleClrScr(); break;
      case 4: ConsoleClrEol(); break;
      case 5: ConsoleInsLine(); break;
      case 6: ConsoleDelLine(); break;
      case 7: ConsoleShowCursor(pick(0, 1) == 1); break;
      default: {
        std::string text;
        const int32_t n = pick(1, 200);
        for (int32_t i = 0; i < n; ++i) {
          const int32_t kind = pick(0, 30);
          text += kind == 0 ? '\r' : kind == 1 ? '\n' : kind == 2 ? '\b' : kind == 3 ? char(pick(0, 31)) : char(pick(32, 255));
        }
        ConsoleWrite(text);
        break;
      }
    }
    check(step);
    if (HasFatalFailure()) return;
  }
}

TEST_F(TerminalConsole, OutputWaitsForAFlushAndRawBytesPassUnchanged) {
  Terminal.Output.clear();
  ConsoleGotoXY(5, 3);
  ConsoleWrite("hi");
  EXPECT_EQ(Terminal.Output, "");
  ConsoleFlush();
  // The colour is already the terminal's (the clear screen set it).
  EXPECT_EQ(Terminal.Output, "\x1b[3;5Hhi");
  Terminal.Output.clear();
  ConsoleWriteRaw("\x1b[31mred\r\n");
  ConsoleFlush();
  // Raw output keeps the cursor where it left it.
  EXPECT_EQ(Terminal.Output, "\x1b[31mred\r\n");
  Terminal.Output.clear();
  ConsoleWrite("x");
  ConsoleFlush();
  // ...and the console, drawing again, first says where and in which colour.
  EXPECT_EQ(Terminal.Output, "\x1b[3;7H\x1b[0;37;40mx");
}

using ConsoleKeys = TConsoleFixture;

std::vector<int32_t> ReadAllKeys() {
  std::vector<int32_t> keys;
  while (ConsoleKeyPressed()) keys.push_back(static_cast<unsigned char>(ConsoleReadKey()));
  return keys;
}

TEST_F(ConsoleKeys, TerminalSequencesBecomePcScanCodes) {
  TFakeClock fake(1000000);
  TScopedClock scoped(fake);
  struct Case {
    std::string bytes;
    std::vector<int32_t> keys;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[D\x1b[C", {0, 72, 0, 80, 0, 75, 0, 77}},
      {"\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 73, 0, 81, 0, 82, 0, 83}},
      {"\x1b[1;5A\x1b[3;2~", {0, 72, 0, 83}},  // modifiers do not change the key
      {"a\rZ\x7f\x08\t", {'a', 13, 'Z', 8, 8, 9}},
      {"\x1bx", {27, 'x'}},  // ESC and a key: both
      {"\x1b\x1b[A", {27, 0, 72}},
      {"\x1b[20~q\x1bOPw\x1b[[Ae", {'q', 'w', 'e'}},  // function keys are nobody's key
      {std::string("\0k", 2), {'k'}},  // a NUL would fake the start of an extended key
      {"\xe9\xff", {0xE9, 0xFF}},
      // A number too big for any key is no key, however its digits would wrap around.
      {"\x1b[4294967297~q\x1b[4294967299;5~w", {'q', 'w'}},  // 2^32 + 1, + 3
      {"\x1b[9999999999999999~q\x1b[0003~", {'q', 0, 83}},  // leading zeros are still Del
  };
  for (const Case& c : cases) {
    Terminal.Feed(c.bytes);
    EXPECT_EQ(ReadAllKeys(), c.keys) << c.bytes.substr(1);
  }
  // A sequence longer than any key's is given up: it yields no extended key, and later keys
  // come through.
  Terminal.Feed("\x1b[" + std::string(40, '1') + "Az");
  const std::vector<int32_t> keys = ReadAllKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), 'z');
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), 0);
}

TEST_F(ConsoleKeys, ALoneEscIsTheEscKeyOnceNothingFollowsIt) {
  TFakeClock fake(5000000);
  TScopedClock scoped(fake);
  Terminal.Feed("\x1b");
  EXPECT_FALSE(ConsoleKeyPressed());  // it may still be the start of an arrow key
  fake.Advance(20);
  Terminal.Feed("[B");
  EXPECT_EQ(ReadAllKeys(), std::vector<int32_t>({0, 80}));

  Terminal.Feed("\x1b");
  EXPECT_EQ(ConsoleReadKey(), 27);  // waits through the clock, not the wall
  EXPECT_GE(fake.Slept(), 40);
  EXPECT_LE(fake.Slept(), 60);

  // A sequence cut off is dropped, and what comes later is a key again.
  Terminal.Feed("\x1b[1");
  EXPECT_FALSE(ConsoleKeyPressed());
  fake.Advance(100);
  EXPECT_FALSE(ConsoleKeyPressed());
  Terminal.Feed("5");
  EXPECT_EQ(ReadAllKeys(), std::vector<int32_t>{'5'});
}

TEST_F(ConsoleKeys, WaitingForAKeyEndsAtTheKeyOrAtTheLimit) {
  TFakeClock fake(2000000);
  TScopedClock scoped(fake);
  EXPECT_FALSE(ConsoleWaitKey(300));
  EXPECT_EQ(fake.Slept(), 300);
  Terminal.Feed("k");
  EXPECT_TRUE(ConsoleWaitKey(300));  // a key waiting: no wait at all
  EXPECT_EQ(fake.Slept(), 300);
  EXPECT_EQ(ConsoleReadKey(), 'k');
  Terminal.Feed("\x1b");  // becomes the ESC key only once nothing follows it
  EXPECT_TRUE(ConsoleWaitKey(300));
  EXPECT_EQ(ConsoleReadKey(), 27);
}

// The real terminal: raw keys while the program runs, the old settings back at its end.
// What the terminal was sent, as far as it has arrived.
std::string Drain(int master) {
  std::string got;
  char block[4096];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(master, block, sizeof block);
    if (n <= 0) break;
    got.append(block, size_t(n));
  }
  return got;
}

// A pseudo-terminal's two ends, neither of them a controlling terminal.
bool OpenPseudoTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  if (grantpt(master) != 0 || unlockpt(master) != 0) return false;
  slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  return slave >= 0;
}

TEST(ConsoleTerminal, RawModeWhileRunningAndRestoredAtTheEnd) {
  int master, slave;
  ASSERT_TRUE(OpenPseudoTerminal(master, slave));
  const int savedStdin = dup(STDIN_FILENO);
  const int savedStdout = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(slave, STDIN_FILENO), STDIN_FILENO);
  ASSERT_EQ(dup2(slave, STDOUT_FILENO), STDOUT_FILENO);

  ClearExitProcs();
  SetTerminalIo(nullptr);
  InitConsole();
  termios now{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & ICRNL, 0u);

  ASSERT_EQ(write(master, "\x1b[Aq\r", 5), 5);
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), 72);
  EXPECT_EQ(ConsoleReadKey(), 'q');
  EXPECT_EQ(ConsoleReadKey(), 13);

  // A local visit's own ANSI passes straight through: it hides the cursor and sets a colour the
  // console never drew in. The end gives both back all the same.
  ConsoleWriteRaw("\x1b[?25l\x1b[0;1;31;44mX");
  ConsoleFlush();
  Drain(master);
  RunExitProcs();
  const std::string atEnd = Drain(master);
  EXPECT_NE(atEnd.find("\x1b[?25h"), std::string::npos) << atEnd;
  EXPECT_NE(atEnd.find("\x1b[0m"), std::string::npos) << atEnd;
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &now), 0);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_NE(now.c_lflag & ECHO, 0u);

  dup2(savedStdin, STDIN_FILENO);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdin);
  close(savedStdout);
  close(slave);
  close(master);
}

// A caller behind a stdio bridge whose client stopped reading: the terminal takes nothing. A
// write gives up after the stall bound (on the test's clock, not waited out) and the line counts
// as lost; a signal that ends the visit ends a write that waits at once (real time, as the
// signal must cut a real wait).
TEST(ConsoleTerminal, AWriteToATerminalThatTakesNothingIsBounded) {
  int master, slave;
  ASSERT_TRUE(OpenPseudoTerminal(master, slave));
  const int savedStdout = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(slave, STDOUT_FILENO), STDOUT_FILENO);
  SetTerminalIo(nullptr);
  InitConsole();
  const std::string screenful(size_t(1) << 20, 'x');

  bool lost;
  int64_t waited;
  {
    TFakeClock clock(1000000);
    clock.SettleMs = 2000;
    TScopedClock scoped(clock);
    ConsoleWriteRaw(screenful);
    ConsoleFlush();
    lost = ConsoleOutputLost();
    waited = clock.LocalMs() - 1000000;
    ConsoleWriteRaw("more");  // dropped at once
    ConsoleFlush();
  }

  InitConsole();
  struct sigaction action {}, old {};
  action.sa_handler = [](int) { NoteEndSignal(); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // as the program's own end handlers: no restart
  sigaction(SIGUSR1, &action, &old);
  const pthread_t writer = pthread_self();
  std::thread signaller([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(writer, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  ConsoleWriteRaw(screenful);
  ConsoleFlush();
  const auto took = std::chrono::steady_clock::now() - start;
  signaller.join();
  sigaction(SIGUSR1, &old, nullptr);
  const bool ended = EndSignalled();
  ClearEndSignal();

  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  close(slave);
  close(master);
  InitConsole();
  EXPECT_TRUE(lost);
  EXPECT_GE(waited, ConsoleStallMs);
  EXPECT_LE(waited, ConsoleStallMs + 1000);
  EXPECT_FALSE(ConsoleOutputLost());
  EXPECT_TRUE(ended);
  EXPECT_LT(took, std::chrono::milliseconds(ConsoleStallMs / 6));
}

#else

using WindowsConsoleKeys = TConsoleFixture;

TEST_F(WindowsConsoleKeys, KeyEventsBecomeBytesAndScanCodes) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  auto key = [](WORD vk, WORD scan, char ch, BOOL down) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    return r;
  };
  INPUT_RECORD events[] = {key(VK_SHIFT, 42, 0, TRUE), key('A', 30, 'A', TRUE),
                           key('A', 30, 'A', FALSE), key(VK_UP, 72, 0, TRUE),
                           key(VK_DELETE, 83, 0, TRUE), key(VK_RETURN, 28, 13, TRUE)};
  DWORD written = 0;
  if (!WriteConsoleInputA(in, events, 6, &written) || written != 6) {
    GTEST_SKIP() << "console input cannot be injected here";
  }
  // Only as many as were injected: the host's own terminal may add keys of its own after them.
  const std::vector<int32_t> want{'A', 0, 72, 0, 83, 13};
  std::vector<int32_t> keys;
  while (keys.size() < want.size() && ConsoleKeyPressed()) {
    keys.push_back(static_cast<unsigned char>(ConsoleReadKey()));
  }
  EXPECT_EQ(keys, want);
}

// The door's bytes are code page 437: the console shows them through it while the program runs,
// and the sysop's code page comes back at the end.
TEST(WindowsConsole, CodePage437WhileRunningAndTheOldOneBackAtTheEnd) {
  const UINT before = GetConsoleOutputCP();
  if (before == 0 || !SetConsoleOutputCP(850)) GTEST_SKIP() << "no console code page here";
  ClearExitProcs();
  InitConsole();
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  RunExitProcs();
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
  SetConsoleOutputCP(before);
}

#endif

}  // namespace
}  // namespace vexil
