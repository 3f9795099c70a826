#include "door/door.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "door/attrmirror.h"
#include "door_fixture.h"
#include "platform/keydecode.h"
#include "platform/files.h"
#include "platform/target.h"
#include "support/fakeclock.h"
#include "support/runningclock.h"
#include "support/screengrid.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// A remote session on a loopback connection; the test plays the caller.
class DoorRemote : public TDoorTest {
protected:
  TLoopbackPair pair;
  void SetUp() override {
    TDoorTest::SetUp();
    GoRemote(pair);
  }
  // What the door sent for one call, read up to a marker sent after it.
  template <typename F>
  std::string Sent(F f) {
    f();
    SockWriteRaw("\x01");
    std::string got = pair.ReadUntil("\x01");
    if (!got.empty()) got.pop_back();
    return got;
  }
};

TEST_F(DoorRemote, DoorWriteTranslatesPipeCodesOnlyWhenAsked) {
  const struct {
    bool pipes;
    bool raw;
    std::string text;
    std::string sent;
  } cases[] = {
      {true, false, "|", "|"},
      {true, false, "|0", "|0"},
      {true, false, "x|0", "x|0"},
      {true, false, "|0Ahi", "\x1b[1;32m\x1b[40mhi"},
      {true, false, "|ZZ", "|ZZ"},
      {false, false, "|0Ahi", "|0Ahi"},
      {true, true, "|0Ahi", "|0Ahi"},
      {true, false, "\xFF", "\xFF\xFF"},  // telnet doubles 255
  };
  for (const auto& c : cases) {
    Session.PipeCodes = c.pipes;
    RawDisplay = c.raw;
    EXPECT_EQ(Sent([&] { DoorWrite(c.text); }), c.sent) << c.text;
  }
  RawDisplay = false;
  EXPECT_EQ(Sent([] { DoorWriteLn("a"); }), "a\r\n");
  EXPECT_EQ(Sent([] { DoorCrLf(); }), "\r\n");
  EXPECT_EQ(Sent([] { DoorClrScr(); }), "\x1b[2J\x1b[1;1f");
  EXPECT_EQ(Sent([] { DoorCursorDown(255); }), "\x1b[255B");
}

TEST_F(DoorRemote, BacktickCodesActAndVanish) {
  Session.BacktickCodes = true;
  Session.PipeCodes = false;
  const struct {
    std::string text;
    std::string sent;
    int64_t sleptMs;
  } cases[] = {
      {"a`xb", "a b", 0},
      {"a`\\b", "a\r\nb", 0},
      {"a`db", "a\bb", 0},
      {"a`qb", "ab", 0},        // unknown code dropped
      {"ab`", "ab", 0},         // a final backtick dropped
      {"`r4x", "\x1b[41mx", 0},
      {"`r9xy", "xy", 0},       // r and a non-colour: three characters gone
      {"a`r", "a", 0},
      {"`l`w", "", 600},
      {"`|", "|\b\\\b-\b/\b|\b\\\b-\b/\b|\b \b", 900},
      {"`c", "\x1b[0;37m\x1b[40m\x1b[40m\x1b[2J\x1b[1;1f\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    const int64_t before = clock.Slept();
    EXPECT_EQ(Sent([&] { DoorWrite(c.text); }), c.sent) << c.text;
    EXPECT_EQ(clock.Slept() - before, c.sleptMs) << c.text;
  }

  // The MORE prompt waits for a key, then rubs itself out.
  pair.Send("x");
  const std::string more = Sent([] { DoorWrite("`k"); });
  TScreenGrid grid;
  grid.Feed(more.substr(0, more.find('\b')));
  EXPECT_EQ(grid.Cells(1, 1, 8), "  <MORE>");
  EXPECT_EQ(more.substr(more.find('\b')), std::string(8, '\b') + std::string(8, ' ') +
                                              std::string(8, '\b'));
  EXPECT_EQ(LastKey.Ch, 'x');
}

TEST_F(DoorRemote, ReadKeyDecodesArrowsAndWaitsHalfASecondForALoneEscape) {
  pair.Send("\x1b");
  int64_t start = NowMs();
  EXPECT_EQ(DoorReadKey(), 27);
  EXPECT_EQ(NowMs() - start, 500);
  EXPECT_FALSE(LastKey.Extended);
  EXPECT_EQ(LastKey.Location, lkUser);

  const struct {
    std::string bytes;
    std::string keys;  // what DoorReadKey returns, one per character
    bool extended;
  } cases[] = {
      {"\x1b[A", "H", true},
      {"\x1b[B", "P", true},
      {"\x1b[C", "M", true},
      {"\x1b[D", "K", true},
      {"\x1b[1~", "~", false},   // ESC [ 1 is gone; the tilde is a key of its own
      {"\x1bx", "\x1bx", false},  // ESC, then x on the next read
      {"q", "q", false},
      {"\x7f", "\x7f", false},
  };
  for (const auto& c : cases) {
    pair.Send(c.bytes);
    std::string keys;
    for (size_t i = 0; i < c.keys.size(); ++i) keys += DoorReadKey();
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(LastKey.Extended, c.extended) << testing::PrintToString(c.bytes);
    EXPECT_EQ(SockInBuf, "") << testing::PrintToString(c.bytes);
  }

  // The rest of a sequence may follow its ESC a little later.
  clock.Advance(3000);
  pair.Send("\x1b");
  std::string second;
  start = NowMs();
  OnIdleWarning = nullptr;
  EXPECT_EQ(SockCharReady(), true);
  pair.Send("[B");
  EXPECT_EQ(DoorReadKey(), 'P');
  EXPECT_LT(NowMs() - start, 500);
  EXPECT_EQ(LastKey.KeyTime, NowDateTime());
  EXPECT_EQ(DoorSecondsIdle(), 0);
}

// The key reader's decoding as a step of its own: each step brings a byte (looked at, taken
// only when the step says so) or none, and the time of the escape wait.
TEST(DoorKeyStep, DecodesArrowsAndWaitsHalfASecondAfterEscAndAfterTheBracket) {
  TDoorKeyDecoder d;
  TDoorKeyStep s = DoorKeyStep(d, 27, 0);
  EXPECT_FALSE(s.Done);
  EXPECT_TRUE(s.Taken);
  EXPECT_FALSE(DoorKeyStep(d, NoByte, 499).Done);
  s = DoorKeyStep(d, NoByte, 500);
  EXPECT_TRUE(s.Done);
  EXPECT_EQ(s.Key, 27);
  EXPECT_FALSE(s.Extended);
  EXPECT_EQ(d.State, 0);

  // ESC and another byte: the ESC key, and the byte stays for the next key.
  DoorKeyStep(d, 27, 0);
  s = DoorKeyStep(d, 'x', 100);
  EXPECT_TRUE(s.Done);
  EXPECT_EQ(s.Key, 27);
  EXPECT_FALSE(s.Taken);
  s = DoorKeyStep(d, 'x', 100);
  EXPECT_TRUE(s.Done && s.Taken);
  EXPECT_EQ(s.Key, 'x');

  // "[" gives the letter another half second; an arrow is its scan-code letter.
  DoorKeyStep(d, 27, 0);
  EXPECT_FALSE(DoorKeyStep(d, '[', 300).Done);
  EXPECT_FALSE(DoorKeyStep(d, NoByte, 799).Done);
  s = DoorKeyStep(d, 'B', 799);
  EXPECT_TRUE(s.Done && s.Extended && s.Taken);
  EXPECT_EQ(s.Key, 'P');
  DoorKeyStep(d, 27, 0);
  DoorKeyStep(d, '[', 0);
  s = DoorKeyStep(d, NoByte, 500);  // nothing came: no key, and nothing open
  EXPECT_FALSE(s.Done);
  EXPECT_EQ(d.State, 0);
  DoorKeyStep(d, 27, 0);
  DoorKeyStep(d, '[', 0);
  EXPECT_FALSE(DoorKeyStep(d, '1', 0).Done);  // no arrow: gone
  EXPECT_EQ(d.State, 0);

  s = DoorKeyStep(d, 0, 0);  // a NUL is a key of its own
  EXPECT_TRUE(s.Done);
  EXPECT_EQ(s.Key, 0);
}

TEST_F(DoorRemote, InputEditsOneLine) {
  const struct {
    std::string defaultText;
    std::string keys;
    uint8_t maxLength;
    std::string result;
  } cases[] = {
      {"SYSOP", "\r", 40, "SYSOP"},
      {"abc", "\b\bX\r", 40, "aX"},
      {"abc", "XY\x1b", 40, "abc"},     // ESC gives back the default, edits or not
      {"abcdef", "\x1b", 4, "abcd"},    // the default cut to the maximum
      {"abc", "\x19\r", 40, ""},        // Ctrl-Y empties the field
      {"", "ab1-c\r", 40, "abc"},       // characters not allowed are ignored
      {"", "abcdef\r", 3, "abc"},
      {"", "\b\b\r", 40, ""},
  };
  for (const auto& c : cases) {
    pair.Send(c.keys);
    EXPECT_EQ(DoorInput(c.defaultText, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 0,
                        10, c.maxLength, 0x1F),
              c.result)
        << c.keys;
  }
}

TEST_F(DoorRemote, InputScrollsAWideTextAndMasks) {
  const uint8_t before = GetAttrMirror();
  TScreenGrid grid;
  pair.Send("abcdefghijk\r");
  grid.Feed(Sent([] { DoorInput("", "abcdefghijk", 0, 10, 40, 0x1F); }));
  EXPECT_EQ(grid.Cells(1, 1, 11), "bcdefghijk ");  // characters 2 to 11 in the field
  EXPECT_EQ(grid.AttrAt(1, 1), 0x1F);

  grid = TScreenGrid();
  pair.Send("abc\b\r");
  grid.Feed(Sent([] { DoorInput("", "abc", '*', 5, 40, 0x1F); }));
  EXPECT_EQ(grid.Cells(1, 1, 5), "**   ");
  EXPECT_EQ(GetAttrMirror(), before);  // the colour from before the field
}

TEST_F(DoorRemote, TimerChecksWarnAndEndOnTheirSecond) {
  std::vector<std::string> events;
  auto note = [&](const std::string& what) {
    events.push_back(what + "@" + std::to_string(DoorSecondsIdle()));
  };
  OnIdleWarning = [&](uint8_t m) { note("idle" + std::to_string(m)); };
  OnTimeWarning = [&](uint8_t m) { note("time" + std::to_string(m)); };
  OnIdleTimeout = [&] { note("idleout"); };
  OnTimeExpired = [&] { note("expired"); };
  OnCarrierLost = [&] { note("carrier"); };
  Session.MaxIdle = 300;
  DropInfo.MaxSeconds = 302;
  for (int32_t s = 1; s <= 302; ++s) {
    clock.Advance(999);
    DoorCheckTimers();  // not a whole second since the last check yet
    clock.Advance(1);
    DoorCheckTimers();
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        "time5@1", "idle4@59", "time4@61", "idle3@119", "time3@121",
                        "idle2@179", "time2@181", "idle1@239", "time1@241", "idle0@299",
                        "idleout@301", "time0@301", "idleout@302", "expired@302"}));
  EXPECT_EQ(DoorSecondsLeft(), 0);
  clock.Advance(5000);
  EXPECT_EQ(DoorSecondsLeft(), -5);
}

TEST_F(DoorRemote, TimerEdges) {
  int32_t expired = 0, idleOut = 0, lost = 0;
  OnTimeExpired = [&] { ++expired; };
  OnIdleTimeout = [&] { ++idleOut; };
  OnCarrierLost = [&] { ++lost; };

  // No time allowed: the first check after start-up (LastTick 0) expires it.
  DropInfo.MaxSeconds = 0;
  Session.LastTick = 0;
  DoorKeyPressed();
  EXPECT_EQ(expired, 1);
  DoorKeyPressed();  // the same second: no second check
  EXPECT_EQ(expired, 1);

  // A clock moved back an hour counts as an hour idle.
  DropInfo.MaxSeconds = 100000;
  clock.Advance(-3600 * 1000);
  EXPECT_EQ(DoorSecondsIdle(), 3600);
  DoorKeyPressed();
  EXPECT_EQ(idleOut, 1);

  // Idle checks off: no time-out however long.
  Session.DoIdleCheck = false;
  clock.Advance(1000);
  DoorKeyPressed();
  EXPECT_EQ(idleOut, 1);

  // Hang-up: found by the poll, reported by the next check.
  EXPECT_TRUE(DoorCarrierOK());
  pair.HangUp();
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_FALSE(DoorCarrierOK());
  EXPECT_EQ(lost, 0);
  clock.Advance(1000);
  DoorKeyPressed();
  EXPECT_EQ(lost, 1);

  // A local session runs no checks at all.
  Session.TimersOn = false;
  clock.Advance(1000);
  DoorKeyPressed();
  EXPECT_EQ(lost, 1);
}

TEST_F(DoorRemote, ReadKeyKeepsTheChecksGoingWhileItWaits) {
  OnCarrierLost = [] { Halt(0); };
  pair.HangUp();
  const int64_t start = NowMs();
  EXPECT_EQ(EndCode([] { DoorReadKey(); }), 0);
  EXPECT_LE(NowMs() - start, 1000);
}

// A caller whose client froze: the door's send gives up after the stall bound, and the next
// check ends the visit as on a hang-up.
TEST_F(DoorRemote, ACallerWhoStopsReadingEndsTheVisitAsAHangUp) {
  pair.SmallBuffers(8192);
  int32_t lost = 0;
  OnCarrierLost = [&] {
    ++lost;
    Halt(0);
  };
  clock.SettleMs = 2000;
  const int64_t start = NowMs();
  RawDisplay = true;  // the Windows builds would show all of it on the sysop's console too
  DoorWrite(std::string(size_t(4) * 1024 * 1024, 'x'));
  RawDisplay = false;
  EXPECT_FALSE(DoorCarrierOK());
  EXPECT_LE(NowMs() - start, SockSendStallMs + 1000);
  EXPECT_EQ(EndCode([] { DoorKeyPressed(); }), 0);
  EXPECT_EQ(lost, 1);
}

// A caller who sent a burst of keys and then hung up or broke off: the visit ends before the
// next key of the burst is acted on, in the door's key reader and in the game's alike.
class DoorBurst : public DoorRemote {
protected:
  void BurstThenGone(const std::function<void(TLoopbackPair&)>& gone) {
    const struct {
      const char* what;
      std::function<int32_t()> read;
    } readers[] = {
        {"door's reader", [] { return int32_t(DoorReadKey()); }},
        {"game's reader", [] { return ReadKeyNB(); }},
    };
    for (const auto& r : readers) {
      SCOPED_TRACE(r.what);
      TLoopbackPair line;
      SockClose(false);
      InitSock();
      GoRemote(line);
      int32_t lost = 0;
      OnCarrierLost = [&] {
        ++lost;
        Halt(0);
      };
      // The same second as the last check: only the look before each key can find it.
      line.Send(std::string(4000, '\t'));
      gone(line);
      int32_t keys = 0;
      const int32_t code = EndCode([&] {
        while (keys < 4000 && r.read() != 0) ++keys;
      });
      EXPECT_EQ(code, 0);
      EXPECT_EQ(lost, 1);
      EXPECT_EQ(keys, 0);
      SockClose(false);
    }
  }
};

TEST_F(DoorBurst, ABreakOffAfterABurstOfKeysEndsTheVisitBeforeItsNextKey) {
  BurstThenGone([](TLoopbackPair& p) { p.Reset(); });
}

// (Not on Windows: Winsock tells an orderly close only once the bytes before it are read.)
#ifndef _WIN32
TEST_F(DoorBurst, AHangUpAfterABurstOfKeysEndsTheVisitBeforeItsNextKey) {
  BurstThenGone([](TLoopbackPair& p) { p.HangUp(); });
}
#endif

#ifndef _WIN32
// A signal that ends the visit (SIGTERM, SIGHUP) while a send waits for a caller who stopped
// reading: the send gives up at once, not at the end of its stall bound. Real time here, as the
// signal must cut a real wait; the bound is never waited out when all is well.
TEST_F(DoorRemote, ASignalThatEndsTheVisitEndsAStalledSendAtOnce) {
  pair.SmallBuffers(8192);
  TRunningClock running(NowMs());
  TScopedClock realTime(running);
  struct sigaction action {}, old {};
  action.sa_handler = [](int) { NoteEndSignal(); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // as the program's own end handlers: no restart of the wait
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  const pthread_t door = pthread_self();
  // Timed from the signal, not from the start: on a loaded machine the signaller may wake late.
  std::atomic<std::chrono::steady_clock::time_point> signalled{};
  std::thread signaller([door, &signalled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    signalled = std::chrono::steady_clock::now();
    pthread_kill(door, SIGUSR1);
  });
  RawDisplay = true;
  DoorWrite(std::string(size_t(4) * 1024 * 1024, 'x'));
  RawDisplay = false;
  const auto ended = std::chrono::steady_clock::now();
  signaller.join();
  EXPECT_TRUE(ended > signalled.load()) << "the send did not wait for the caller at all";
  const auto took = ended - signalled.load();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(EndSignalled());
  ClearEndSignal();
  EXPECT_LT(took, std::chrono::milliseconds(SockSendStallMs / 6));
}
#endif

TEST_F(DoorRemote, DefaultEndsOfAVisitTellTheCallerAndEndWithZero) {
  const struct {
    TDoorProc hook;
    const char* message;
  } cases[] = {
      {DefaultIdleTimeout, "  Idle Time Limit Exceeded.  Returning To BBS..."},
      {DefaultTimeExpired, "  Your Time Has Expired.  Returning To BBS..."},
  };
  for (const auto& c : cases) {
    const int64_t before = clock.Slept();
    EXPECT_EQ(EndCode(c.hook), 0) << c.message;
    EXPECT_EQ(clock.Slept() - before, 2500);
    TScreenGrid grid;
    grid.Feed(pair.ReadUntil("...\r\n"));
    EXPECT_EQ(grid.Row(2).substr(0, std::string(c.message).size()), c.message);
    EXPECT_EQ(grid.AttrAt(3, 2), 15);
  }
}

TEST_F(DoorRemote, CarrierLostTellsTheSysop) {
  const int64_t before = clock.Slept();
  EXPECT_EQ(EndCode(DefaultCarrierLost), 0);
  EXPECT_EQ(clock.Slept() - before, 2500);
  EXPECT_EQ(GetAttrMirror(), 15);
#ifdef _WIN32
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to read back";
#endif
  EXPECT_EQ(ConsoleText().substr(0, 49), "\n   Caller Dropped Carrier.  Returning To BBS...\n");
}

TEST_F(DoorRemote, StatusBarShowsTheVisitOnRow25) {
#ifdef _WIN32
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to read back";
#endif
  DropInfo.RealName = "Ann Example";
  ProgName = "Vexil 2026.10.31.2";
  DropInfo.MaxSeconds = 3600;
  clock.Advance(65 * 1000);
  DefaultStatusBar();
  std::string expected(80, ' ');
  for (const size_t column : {1, 29, 49, 63, 80}) expected[column - 1] = '\xFE';
  expected.replace(2, 11, "Ann Example");
  expected.replace(30, 18, "Vexil 2026.10.31.2");
  expected.replace(50, 11, "Idle: 01:05");
  expected.replace(64, 14, "Left: 00:58:55");
  const std::string row = ConsoleRow(25);
  EXPECT_EQ(row.substr(0, 79), expected.substr(0, 79));
  EXPECT_EQ(ConsoleAttrAt(1, 25), 0x1E);
  EXPECT_EQ(ConsoleAttrAt(3, 25), 0x1F);
  EXPECT_EQ(ConsoleAttrAt(29, 25), 0x1E);
#ifdef _WIN32
  EXPECT_EQ(row[79], '\xFE');  // the console writer fills the last cell too
#endif
}

TEST_F(DoorRemote, StatusBarShowsControlBytesOfTheNameAsQuestionMarks) {
#ifdef _WIN32
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to read back";
#endif
  DropInfo.RealName = "Ann\x1b[2J\x1b[5;41mX";
  DefaultStatusBar();
  EXPECT_EQ(ConsoleRow(25).substr(2, 22), "Ann?[2J?[5;41mX       ");
  EXPECT_EQ(ConsoleAttrAt(14, 25), 0x1F);
  EXPECT_EQ(ConsoleRow(25)[28], '\xFE');
}

TEST_F(DoorRemote, StatusBarRefreshesOnlyInTheWindowsBuilds) {
  int32_t bars = 0;
  OnStatusBar = [&] { ++bars; };
  for (int32_t s = 0; s < 3; ++s) {
    clock.Advance(1000);
    DoorKeyPressed();
  }
  EXPECT_EQ(bars, IsWindowsBuild() ? 3 : 0);
}

#ifdef _WIN32
TEST_F(DoorRemote, WindowsShowsTheCallersScreenLocally) {
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to read back";
  ConsoleClrScr();
  DoorWrite("\x1b[3;5Hhello");
  EXPECT_EQ(ConsoleRow(3).substr(4, 5), "hello");
  RawDisplay = true;
  DoorWrite("\x1b[4;5Hquiet");
  RawDisplay = false;
  EXPECT_EQ(ConsoleRow(4).substr(4, 5), "     ");
  EXPECT_EQ(pair.ReadUntil("quiet").substr(0, 11), "\x1b[3;5Hhello");
}

TEST_F(DoorRemote, WindowsSysopKeysCountAsTheSysops) {
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to feed keys to";

  // The hook swallows every extended key but the ones pressed here (see the fixture).
  std::vector<uint8_t> offered;
  OnSysopKey = [&](uint8_t scan) {
    if (scan != 72 && scan != 80) return true;
    offered.push_back(scan);
    return scan == 72;  // the sysop's Up is used up here
  };
  PressConsoleKey('Z', 0x2C, 'z');
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_EQ(LastKey.Location, lkSysOp);
  EXPECT_FALSE(LastKey.Extended);

  PressConsoleKey(0x26 /* Up */, 72, 0);
  PressConsoleKey(0x28 /* Down */, 80, 0);
  EXPECT_EQ(DoorReadKey(), 80);
  EXPECT_TRUE(LastKey.Extended);
  EXPECT_EQ(LastKey.Location, lkSysOp);
  EXPECT_EQ(offered, (std::vector<uint8_t>{72, 80}));
}
#endif

TEST_F(DoorRemote, DisplayFileSendsLinesAndReportsAMissingFile) {
  TTempDir dir;
  {
    TFile f;
    ASSERT_TRUE(f.Open(dir.Path("a.txt"), omCreate));
    const std::string text = "one|0A\r\ntwo\nthree";
    ASSERT_TRUE(f.WriteAt(0, text.data(), int64_t(text.size())));
  }
  EXPECT_EQ(Sent([&] { DoorDisplayFile(dir.Path("a.txt")); }), "one|0A\r\ntwo\r\nthree");
  EXPECT_FALSE(RawDisplay);
  EXPECT_EQ(Sent([&] { DoorDisplayFileText(dir.Path("a.txt")); }),
            "one\x1b[1;32m\x1b[40m\r\ntwo\r\nthree");

  pair.Send("k");
  const std::string missing = Sent([&] { DoorDisplayFileText(dir.Path("none.txt")); });
  EXPECT_NE(missing.find("none.txt"), std::string::npos);
  EXPECT_NE(missing.find("Hit a key to continue"), std::string::npos);
  EXPECT_EQ(LastKey.Ch, 'k');
}

// A visit that ends while the door waits for a key ends by a throw in the tests (and by the
// exit chain in the program): what the waiting call had set for itself is put back all the same.
TEST_F(DoorRemote, AnEndWhileWaitingLeavesNoSwitchOrColourHalfSet) {
  TTempDir dir;
  LightBarItems = {"one", "two"};
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"line editor", [] { DoorInput("x", "abc", 0, 5, 5, 0x1F); }},
      {"light bar", [] { DoorLightBar(2); }},
      {"raw file display", [&] { DoorDisplayFile(dir.Path("none.txt")); }},
  };
  OnCarrierLost = [] { Halt(0); };
  pair.HangUp();
  for (const auto& c : cases) {
    DoorTextAttr(0x0E);
    clock.Advance(1000);  // the next poll runs the checks
    EXPECT_EQ(EndCode(c.call), 0) << c.what;
    EXPECT_EQ(GetAttrMirror(), 0x0E) << c.what;
    EXPECT_FALSE(RawDisplay) << c.what;
  }
}

#ifndef _WIN32
TEST_F(TDoorTest, LocalSessionWritesToStandardOutputAndReadsTheKeyboard) {
  terminal.Output.clear();
  DoorWrite("|0Ahi");
  EXPECT_EQ(terminal.Output, "\x1b[1;32m\x1b[40mhi");
  terminal.Feed("\x1b[Bq");
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_EQ(DoorReadKey(), 80);  // Down as the keyboard's scan code
  EXPECT_TRUE(LastKey.Extended);
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_FALSE(LastKey.Extended);
  EXPECT_EQ(LastKey.Location, lkUser);
  EXPECT_TRUE(DoorCarrierOK());
  EXPECT_TRUE(DoorOpenComm());

  // An arrow of the local keyboard counts as its scan-code letter in a line of input.
  terminal.Feed("\x1b[A\r");
  EXPECT_EQ(DoorInput("", "HP", 0, 5, 5, 7), "H");
}
#endif

}  // namespace
}  // namespace vexil
