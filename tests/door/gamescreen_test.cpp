#include "door/gamescreen.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/attrmirror.h"
#include "door/door.h"
#include "door_fixture.h"
#include "platform/keydecode.h"
#include "support/gameclock.h"
#include "support/screengrid.h"

namespace vexil {
namespace {

using GameScreen = TDoorTest;

TEST_F(GameScreen, SetAttrSendsTheWholeAttributeAndOnlyOnChange) {
  const struct {
    uint8_t attr;
    const char* bytes;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},    {0x0E, "\x1b[0;1;33;40m"},   {0x1F, "\x1b[0;1;37;44m"},
      {0x8C, "\x1b[0;1;5;31;40m"}, {0x70, "\x1b[0;30;47m"},     {0xF9, "\x1b[0;1;5;34;47m"},
  };
  for (const auto& c : cases) {
    OutBuf.clear();
    CurAttr = -1;
    SetAttr(c.attr);
    EXPECT_EQ(OutBuf, c.bytes) << int(c.attr);
    SetAttr(c.attr);
    EXPECT_EQ(OutBuf, c.bytes) << "unchanged colour sent again: " << int(c.attr);
  }

  OutBuf.clear();
  ClearScreen();
  EXPECT_EQ(OutBuf, "\x1b[0;37;40m\x1b[2J\x1b[1;1H");
  SetAttr(7);  // ClearScreen has sent it already
  ShowCursor(false);
  GotoXY(0, 99);  // sent as given
  EXPECT_EQ(OutBuf, "\x1b[0;37;40m\x1b[2J\x1b[1;1H\x1b[?25l\x1b[99;0H");
}

#ifndef _WIN32
TEST_F(GameScreen, LinuxSetAttrKeepsTheLocalMirrorWithoutBlink) {
  SetAttr(0x9E);
  EXPECT_EQ(GetAttrMirror(), 0x1E);
  EXPECT_EQ(ConsoleTextAttr(), 0x1E);
}
#endif

TEST_F(GameScreen, WriteCenteredStartsAtColumnOneForWideTexts) {
  const struct {
    int32_t length;
    int32_t column;
  } cases[] = {{0, 41}, {1, 40}, {2, 40}, {78, 2}, {79, 1}, {80, 1}, {81, 1}, {200, 1}};
  for (const auto& c : cases) {
    OutBuf.clear();
    CurAttr = 7;
    WriteCentered(5, 7, std::string(size_t(c.length), 'x'));
    EXPECT_EQ(OutBuf, "\x1b[5;" + std::to_string(c.column) + "H" + std::string(size_t(c.length), 'x'))
        << c.length;
  }
}

TEST_F(GameScreen, StatusLineKeepsOffTheLastColumnFromRow24On) {
  for (const int32_t row : {23, 24, 25}) {
    OutBuf.clear();
    CurAttr = -1;
    StatusLine(row, 0x1F, "Left", "Mid", "Right");
    TScreenGrid grid;
    grid.Feed(OutBuf);
    const int32_t w = row == 23 ? 80 : 79;
    std::string expected(size_t(w), ' ');
    expected.replace(1, 4, "Left");
    expected.replace(size_t((w - 3) / 2), 3, "Mid");
    expected.replace(size_t(w - 5 - 1), 5, "Right");
    EXPECT_EQ(grid.Cells(row, 1, w), expected) << row;
    EXPECT_EQ(grid.AttrAt(w, row), 0x1F) << row;
    if (w == 79) {
      EXPECT_EQ(grid.AttrAt(80, row), 7) << "column 80 written on row " << row;
      EXPECT_EQ(grid.Cells(row, 74, 78), "Right");
    }
  }

  OutBuf.clear();
  StatusLine(1, 0x70, "", "", "");
  TScreenGrid grid;
  grid.Feed(OutBuf);
  EXPECT_EQ(grid.Row(1), std::string(80, ' '));
  EXPECT_EQ(grid.AttrAt(80, 1), 0x70);
}

TEST_F(GameScreen, AStatusLinesRightTextGivesUpTheRoom) {
  // The right text never covers the centre or left text and keeps one blank from it; the text
  // beside it stays whole.
  const std::string name30 = "Abcdefghijklmnopqrstuvwxyz0123";
  const struct {
    int32_t row;
    std::string left, centre, right, shown;
  } cases[] = {
      {1, "Vexillo", "Mon Dec 14, 2026  \xFA  Rush", name30, name30.substr(0, 26)},
      {1, "Vexillo", "Mon Dec 14, 2026  \xFA  Classic", name30, name30.substr(0, 24)},
      {1, "Vexillo", "Mon Dec 14, 2026  \xFA  Classic", name30.substr(0, 25), name30.substr(0, 24)},
      {1, "Vexillo", "Mon Dec 14, 2026  \xFA  Classic", name30.substr(0, 24), name30.substr(0, 24)},
      {1, "Vexillo", "SCOREBOARDS", name30, name30},
      {24, "", "", std::string(80, 'r'), std::string(77, 'r')},
      {24, std::string(73, 'l'), "", "Right", "Rig"},
      {1, "", std::string(78, 'c'), "Right", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.centre + "|" + c.right);
    OutBuf.clear();
    CurAttr = -1;
    StatusLine(c.row, 0x1F, c.left, c.centre, c.right);
    TScreenGrid grid;
    grid.Feed(OutBuf);
    const int32_t w = c.row >= 24 ? 79 : 80;
    std::string expected(size_t(w), ' ');
    expected.replace(1, c.left.size(), c.left);
    expected.replace(size_t((w - int32_t(c.centre.size())) / 2), c.centre.size(), c.centre);
    expected.replace(size_t(w) - c.shown.size() - 1, c.shown.size(), c.shown);
    EXPECT_EQ(grid.Cells(c.row, 1, w), expected);
  }
}

TEST_F(GameScreen, DrawBoxFramesWithoutClearingTheInside) {
  OutBuf = "\x1b[3;3H" "keep";  // something already inside
  DrawBox(2, 2, 8, 4, 0x09, "Hi", 0x0E);
  TScreenGrid grid;
  grid.Feed(OutBuf);
  EXPECT_EQ(grid.Cells(2, 2, 9), "\xDA\xC4 Hi \xC4\xBF");
  EXPECT_EQ(grid.Cells(3, 2, 9), "\xB3keep  \xB3");
  EXPECT_EQ(grid.Cells(4, 2, 9), "\xB3      \xB3");
  EXPECT_EQ(grid.Cells(5, 2, 9), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(grid.AttrAt(2, 2), 0x09);
  EXPECT_EQ(grid.AttrAt(5, 2), 0x0E);  // the title
  EXPECT_EQ(grid.AttrAt(9, 5), 0x09);
  EXPECT_EQ(grid.Cells(6, 1, 10), std::string(10, ' '));

  OutBuf.clear();
  DrawBox(1, 1, 4, 2, 7, "", 7);  // no title, no middle rows
  grid = TScreenGrid();
  grid.Feed(OutBuf);
  EXPECT_EQ(grid.Cells(1, 1, 4), "\xDA\xC4\xC4\xBF");
  EXPECT_EQ(grid.Cells(2, 1, 4), "\xC0\xC4\xC4\xD9");
}

TEST_F(GameScreen, TextHelpers) {
  EXPECT_EQ(CenterText("ab", 5), " ab  ");
  EXPECT_EQ(CenterText("abc", 5), " abc ");
  EXPECT_EQ(CenterText("abcdef", 3), "abc");
  EXPECT_EQ(CenterText("ab", 0), "");
  EXPECT_EQ(PadLeft("abcdef", 3), "abc");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("ab", -2), "");
  EXPECT_EQ(CharStr('*', 3), "***");
  EXPECT_EQ(CharStr('*', 0), "");
  EXPECT_EQ(CharStr('*', -5), "");

  const struct {
    int64_t n;
    const char* text;
  } thousands[] = {{0, "0"},
                   {999, "999"},
                   {1000, "1,000"},
                   {-999, "-999"},
                   {-1000, "-1,000"},
                   {1234567, "1,234,567"},
                   {-1234567, "-1,234,567"},
                   {100000, "100,000"},
                   {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : thousands) EXPECT_EQ(Thousands(c.n), c.text);

  const struct {
    int32_t n;
    const char* text;
  } ordinals[] = {{0, "0th"},     {1, "1st"},     {2, "2nd"},     {3, "3rd"},   {4, "4th"},
                  {11, "11th"},   {12, "12th"},   {13, "13th"},   {21, "21st"}, {22, "22nd"},
                  {23, "23rd"},   {101, "101st"}, {111, "111th"}, {113, "113th"},
                  {-1, "-1th"},   {-22, "-22th"}};
  for (const auto& c : ordinals) EXPECT_EQ(Ordinal(c.n), c.text);

  EXPECT_EQ(UpCaseAscii('a'), 'A');
  EXPECT_EQ(UpCaseAscii('z'), 'Z');
  EXPECT_EQ(UpCaseAscii('A'), 'A');
  EXPECT_EQ(UpCaseAscii(0xE9), 0xE9);  // only ASCII letters fold
  EXPECT_EQ(UpCaseAscii(kcUp), kcUp);
}

TEST_F(GameScreen, Cp437ToUtf8UsesTheCodePageTable) {
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x41, "A"},            {0x1B, "\x1b"},          {0x7F, "\x7f"},
      {0x80, "\xC3\x87"},     {0x9E, "\xE2\x82\xA7"},  {0x9F, "\xC6\x92"},
      {0xB0, "\xE2\x96\x91"}, {0xC4, "\xE2\x94\x80"},  {0xDA, "\xE2\x94\x8C"},
      {0xE9, "\xCE\x98"},     {0xFA, "\xC2\xB7"},      {0xFE, "\xE2\x96\xA0"},
      {0xFF, "\xC2\xA0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp437ToUtf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);
  // Every byte from 0x80 up becomes one well-formed two- or three-byte character.
  for (int32_t b = 0x80; b <= 0xFF; ++b) {
    const std::string u = Cp437ToUtf8(std::string(1, char(b)));
    ASSERT_TRUE(u.size() == 2 || u.size() == 3) << b;
    EXPECT_EQ(uint8_t(u[0]) & (u.size() == 2 ? 0xE0 : 0xF0), u.size() == 2 ? 0xC0 : 0xE0) << b;
  }
}

#ifndef _WIN32
TEST_F(GameScreen, FlushOutSendsOnePieceAndConvertsOnlyALocalConsole) {
  // Local mode with -U: the line-drawing byte reaches the terminal as UTF-8.
  Session.PipeCodes = false;
  Utf8Local = true;
  terminal.Output.clear();
  WriteAt(1, 1, 7, "\xC4|\xE9");
  FlushOut();
  EXPECT_EQ(terminal.Output, "\x1b[1;1H\x1b[0;37;40m\xE2\x94\x80|\xCE\x98");
  EXPECT_TRUE(OutBuf.empty());
  terminal.Output.clear();
  FlushOut();  // nothing to send
  EXPECT_EQ(terminal.Output, "");

  // A remote caller gets the code page bytes as they are, in one send.
  TLoopbackPair pair;
  GoRemote(pair);
  WriteAt(2, 3, 0x1F, "\xC4\xFF");
  FlushOut();
  EXPECT_EQ(pair.ReadUntil("\xFF\xFF"), "\x1b[3;2H\x1b[0;1;37;44m\xC4\xFF\xFF");
  EXPECT_EQ(terminal.Output, "");
}
#endif

// The door's own writes and the screen layer's buffer meet on one line to the caller.
TEST_F(GameScreen, DoorWritesKeepTheOrderAndTheColourOfTheScreenLayer) {
  TLoopbackPair pair;
  GoRemote(pair);
  Session.PipeCodes = false;
  WriteAt(1, 1, 0x0E, "a");  // held by the screen layer
  DoorWrite("b");            // what the layer holds goes first
  WriteAt(2, 1, 0x0E, "c");  // the colour is the same: not sent again
  DoorTextAttr(0x07);        // the door changes the caller's colour...
  WriteAt(3, 1, 0x0E, "d");  // ...so the layer's colour goes out again
  Session.PipeCodes = true;
  DoorWrite("|0Fe");         // a colour code is a colour change too
  WriteAt(4, 1, 0x0E, "f");
  DoorWrite("g|h");          // a "|" that is no colour code changes nothing
  WriteAt(5, 1, 0x0E, "i");
  FlushOut();
  SockWriteRaw("\x01");
  EXPECT_EQ(pair.ReadUntil("\x01"),
            "\x1b[1;1H\x1b[0;1;33;40ma"
            "b"
            "\x1b[1;2Hc"
            "\x1b[0;37m\x1b[40m\x1b[40m"
            "\x1b[1;3H\x1b[0;1;33;40md"
            "\x1b[1;37m\x1b[40me"
            "\x1b[1;4H\x1b[0;1;33;40mf"
            "g|h"
            "\x1b[1;5Hi"
            "\x01");
  EXPECT_TRUE(OutBuf.empty());
}

// The caller's keys, over a real loopback connection.
class GameKeys : public TDoorTest {
protected:
  TLoopbackPair pair;
  void SetUp() override {
    TDoorTest::SetUp();
    GoRemote(pair);
  }
  std::vector<int32_t> Keys() {
    std::vector<int32_t> keys;
    for (int32_t key = ReadKeyNB(); key != 0; key = ReadKeyNB()) keys.push_back(key);
    return keys;
  }
};

TEST_F(GameKeys, EscapeSequencesAndSpecialBytes) {
  const struct {
    std::string bytes;
    std::vector<int32_t> keys;
  } cases[] = {
      {"\x1b[A", {kcUp}},
      {"\x1b[B\x1b[C\x1b[D", {kcDown, kcRight, kcLeft}},
      {"\x1bOH", {kcHome}},
      {"\x1bOA", {kcUp}},
      {"\x1b[3~", {kcDel}},
      {"\x1b[5~", {kcPgUp}},
      {"\x1b[6~\x1b[2~\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kcPgDn, kcIns, kcHome, kcEnd, kcHome, kcEnd}},
      {"\x1b[F\x1b[H\x1b[K\x1b[U\x1b[V\x1b[@", {kcEnd, kcHome, kcEnd, kcPgDn, kcPgUp, kcIns}},
      {"\x1b[1;5A", {kcUp}},               // modifiers ignored for letters
      {"\x1b[20~x", {'x'}},                 // F9 swallowed
      {"\x1bOPy", {'y'}},                   // F1 swallowed
      {"\x1bx", {27, 'x'}},                 // ESC and a key: two keys
      {"\x1b\x7f", {27, 8}},
      {"\x1b\x1b[A", {27, kcUp}},           // the second ESC starts the sequence
      {std::string("a\0b", 3), {'a', 'b'}},  // NUL ignored
      {"\x7f", {8}},
      {"\r\n", {13}},                       // the link makes one CR of a line end
      {"\xFF\xFF", {255}},                  // telnet's escaped 255
      {"\x1b[3;1~z", {'z'}},                // not a number: no key
      {"Ab", {'A', 'b'}},                   // letters keep their case
  };
  for (const auto& c : cases) {
    pair.Send(c.bytes);
    EXPECT_EQ(Keys(), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(KeyState, 0) << testing::PrintToString(c.bytes);
  }
}

TEST_F(GameKeys, LoneEscapeComesOnlyAfter150Ms) {
  pair.Send("\x1b");
  EXPECT_EQ(ReadKeyNB(), 0);
  clock.Advance(150);
  EXPECT_EQ(ReadKeyNB(), 0);
  clock.Advance(1);
  EXPECT_EQ(ReadKeyNB(), 27);
  EXPECT_EQ(ReadKeyNB(), 0);

  // A sequence split across two writes within the time-out still decodes.
  pair.Send("\x1b[");
  EXPECT_EQ(ReadKeyNB(), 0);
  clock.Advance(100);
  pair.Send("B");
  EXPECT_EQ(ReadKeyNB(), kcDown);

  // A partial sequence that times out is dropped, and what follows is a plain key.
  pair.Send("\x1b[2");
  EXPECT_EQ(ReadKeyNB(), 0);
  clock.Advance(151);
  EXPECT_EQ(ReadKeyNB(), 0);
  pair.Send("~");
  EXPECT_EQ(ReadKeyNB(), '~');
}

// A caller's terminal (or a hostile one) sending a sequence that never ends, with no pause for
// the time-out: the door keeps no more of it than a key needs, and its end reads as it would
// have (a number too big for a key gives none, a cursor key's final byte stays that key).
TEST_F(GameKeys, AnEndlessSequenceHoldsNoMoreThanAKeyNeeds) {
  const struct {
    std::string body;
    int32_t final;
    std::vector<int32_t> keys;
  } cases[] = {{"1;", '~', {'k'}}, {"3", '~', {'k'}}, {"?", 'A', {kcUp, 'k'}}};
  for (const auto& c : cases) {
    pair.Send("\x1b[");
    for (int32_t burst = 0; burst < 64; ++burst) {
      std::string flood;
      while (flood.size() < 16 * 1024) flood += c.body;
      pair.Send(flood);
      EXPECT_EQ(Keys(), std::vector<int32_t>{}) << c.body;
      EXPECT_LE(CsiParams.size(), 64u) << c.body;
    }
    pair.Send(std::string(1, char(c.final)) + "k");
    EXPECT_EQ(Keys(), c.keys) << c.body;
    EXPECT_EQ(KeyState, 0) << c.body;
  }
}

// The decoder's step needs neither the link nor the clock: each brings its byte and its time,
// and a step without a byte is where the time-out falls.
TEST(RemoteKeyStep, TheTimeOutFallsOnTheStepThatBringsItsTime) {
  TRemoteKeys k;
  EXPECT_EQ(RemoteKeyStep(k, 27, 1000), 0);
  EXPECT_EQ(RemoteKeyStep(k, NoByte, 1150), 0);  // not above 150 ms yet
  EXPECT_EQ(k.KeyState, 1);
  EXPECT_EQ(RemoteKeyStep(k, NoByte, 1151), 27);
  EXPECT_EQ(k.KeyState, 0);
  EXPECT_EQ(RemoteKeyStep(k, NoByte, 9000), 0);

  // "[" starts the time again; the parameters do not.
  EXPECT_EQ(RemoteKeyStep(k, 27, 2000), 0);
  EXPECT_EQ(RemoteKeyStep(k, '[', 2100), 0);
  EXPECT_EQ(RemoteKeyStep(k, '5', 2200), 0);
  EXPECT_EQ(RemoteKeyStep(k, NoByte, 2250), 0);
  EXPECT_EQ(RemoteKeyStep(k, '~', 2250), kcPgUp);
  EXPECT_EQ(RemoteKeyStep(k, 27, 3000), 0);
  EXPECT_EQ(RemoteKeyStep(k, 'O', 3000), 0);
  EXPECT_EQ(RemoteKeyStep(k, NoByte, 3151), 0);  // cut short: dropped, no key
  EXPECT_EQ(k.KeyState, 0);

  // ESC and a key: the ESC now, the key held back for the next poll.
  EXPECT_EQ(RemoteKeyStep(k, 27, 4000), 0);
  EXPECT_EQ(RemoteKeyStep(k, 0x7F, 4000), 27);
  EXPECT_EQ(k.PendingKey, 8);
  EXPECT_EQ(RemoteKeys.PendingKey, 0);  // a state of its own, not the game's
}

TEST_F(GameKeys, KeysMoveTheIdleClock) {
  clock.Advance(5000);
  pair.Send("q");
  EXPECT_EQ(ReadKeyNB(), 'q');
  EXPECT_EQ(LastKey.KeyTime, NowDateTime());
  clock.Advance(5000);
  EXPECT_EQ(ReadKeyNB(), 0);
  EXPECT_EQ(DoorSecondsIdle(), 5);
}

TEST_F(GameKeys, DrainKeysStopsAfter501) {
  pair.Send(std::string(600, 'k'));
  DrainKeys();
  EXPECT_EQ(Keys().size(), 99u);
}

// An escape sequence begun by the bytes that came before a drain goes with them: the drain
// waits for its end, or for the time-out that makes its ESC a key, and throws that away. A key
// that a byte arriving meanwhile makes of its own was pressed since, and is left.
TEST_F(GameKeys, DrainKeysTakesTheKeyOfASequenceBegunBeforeIt) {
  const struct {
    const char* name;
    std::string waiting;  // at the drain
    std::string later;    // arriving 50 ms into it; nothing when empty
    std::vector<int32_t> left;  // the keys the drain leaves
    int64_t took;
  } cases[] = {
      {"a lone ESC, once its time is out", "\x1b", "", {}, 151},
      {"two ESCs", "\x1b\x1b", "", {}, 151},
      {"ESC, then the rest of its arrow", "\x1b", "[A", {}, 50},
      {"half an arrow, then its end", "\x1b[", "D", {}, 50},
      {"a cut sequence that is dropped", "x\x1bO", "", {}, 151},
      {"ESC, then a key of its own", "\x1b", "\r", {13}, 50},
      {"ESC, then another ESC", "\x1b", "\x1b", {27}, 50},
  };
  TGameClock game;
  game.Set(clock.LocalMs());
  game.LookMs = 10;
  SetClock(&game);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t start = NowMs();
    bool arrived = c.later.empty();
    game.OnMoved = [&] {
      if (!arrived && NowMs() - start >= 50) {
        arrived = true;
        pair.Send(c.later);
      }
    };
    pair.Send(c.waiting);
    DrainKeys();
    EXPECT_EQ(NowMs() - start, c.took);
    game.OnMoved = nullptr;
    std::vector<int32_t> left = Keys();
    game.Advance(1000);  // a sequence still open would give its key now
    for (const int32_t key : Keys()) left.push_back(key);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(KeyState, 0);
  }
  SetClock(&clock);
}

TEST_F(GameKeys, WaitKeyWaitsForTheKeyOrTheEscapeTimeout) {
  pair.Send("\x1b");
  const int64_t start = NowMs();
  EXPECT_EQ(WaitKey(), 27);
  EXPECT_GT(NowMs() - start, 150);
  EXPECT_LE(NowMs() - start, 160);

  pair.Send("w");
  EXPECT_EQ(WaitKeyMs(500), 'w');
  const int64_t before = NowMs();
  EXPECT_EQ(WaitKeyMs(500), 0);
  EXPECT_GE(NowMs() - before, 500);
  EXPECT_LT(NowMs() - before, 520);
}

TEST_F(GameKeys, WaitKeyFlushesFirstAndKeepsTheChecksGoing) {
  int32_t warnings = 0;
  OnIdleWarning = [&](uint8_t) { ++warnings; };
  Session.MaxIdle = 10;  // warning with 1 second left, after 9 idle seconds
  WriteAt(1, 1, 7, "menu");
  const int64_t start = NowMs();
  OnIdleTimeout = [&] { pair.Send("!"); };  // the caller answers the time-out
  EXPECT_EQ(WaitKey(), '!');
  EXPECT_EQ(warnings, 1);
  EXPECT_GE(NowMs() - start, 11000);
  EXPECT_LT(NowMs() - start, 12100);
  EXPECT_NE(pair.ReadUntil("menu").find("menu"), std::string::npos);
}

TEST_F(GameKeys, HangUpEndsAWaitWithinASecond) {
  bool lost = false;
  OnCarrierLost = [&] {
    lost = true;
    Halt(0);
  };
  clock.Advance(1000);
  ReadKeyNB();  // the check due now finds the carrier
  pair.HangUp();
  const int64_t start = NowMs();
  EXPECT_EQ(EndCode([] { WaitKey(); }), 0);
  EXPECT_TRUE(lost);
  EXPECT_LE(NowMs() - start, 1000);
}

#ifdef _WIN32
TEST_F(GameKeys, WindowsConsoleKeysCountAsTheCallers) {
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console to feed keys to";
  ASSERT_TRUE(PressConsoleKey('A', 0x1E, 'a'));
  ASSERT_TRUE(PressConsoleKey(0x28 /* Down */, 80, 0));
  ASSERT_TRUE(PressConsoleKey(0x08 /* Backspace */, 0x0E, 127));
  // wine's terminal console may add a NUL of its own (Ctrl+2, scan 3), which is no key of ours.
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < 20 && keys.size() < 3; ++i)
    if (const int32_t key = ReadKeyNB()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int32_t>{'a', kcDown, 127}));  // no mapping of local bytes
}
#endif

#ifndef _WIN32
TEST_F(GameScreen, LocalKeysComeThroughTheDoor) {
  // Linux local mode: the terminal's sequences arrive as the door's extended keys.
  terminal.Feed("\x1b[A\x1b[6~\n\x7fZ\x1b[20~");
  std::vector<int32_t> keys;
  for (int32_t key = ReadKeyNB(); key != 0; key = ReadKeyNB()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int32_t>{kcUp, kcPgDn, 13, 8, 'Z'}));
  terminal.Feed("q");
  EXPECT_EQ(WaitKey(), 'q');
}
#endif

}  // namespace
}  // namespace vexil
