#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door_fixture.h"
#include "platform/files.h"
#include "platform/target.h"
#include "support/filehandle.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

enum TEnding { enLocal, enRemote, enUsage, enMessage };

std::string Door32Text(const std::string& commType, const std::string& handle,
                       const std::string& alias = "") {
  return commType + "\r\n" + handle + "\r\n38400\r\nSome BBS 1.0\r\n1\r\nAnn Example\r\n" + alias +
         "\r\n20\r\n60\r\n1\r\n4\r\n";
}

class DoorStart : public TDoorTest {
protected:
  TTempDir dir;
  std::unique_ptr<TLoopbackPair> pair;
  int32_t logins = 0;
  std::vector<std::string> extraOptions;

  void SetUp() override {
    TDoorTest::SetUp();
    Fresh();
  }

  // A new start: the door kit at its start values and a new caller on the line.
  void Fresh() {
    SockClose(false);
    TDoorTest::SetUp();
    pair = std::make_unique<TLoopbackPair>();
    ASSERT_TRUE(pair->Ok());
    logins = 0;
    extraOptions.clear();
    OnLocalLogin = [this] { ++logins; };
    OnCLP = [this](char letter, const std::string& value) {
      extraOptions.push_back(std::string(1, letter) + value);
    };
  }

  // {S} stands for the caller's socket, {D} for the test's directory.
  std::string Fill(std::string s) const {
    for (size_t at; (at = s.find("{S}")) != std::string::npos;)
      s.replace(at, 3, std::to_string(pair->DoorHandle()));
    for (size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir.Dir());
    return s;
  }

  void WriteDrop(const std::string& name, const std::string& text) {
    ASSERT_TRUE(ReplaceFile(dir.Path(name), Fill(text)));
  }

  int32_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> params{"/usr/games/vexil"};
    for (const std::string& a : args) params.push_back(Fill(a));
    SetParams(params);
    return EndCode([] { DoorStartup(); });
  }

  bool ConsoleReadable() const {
#ifdef _WIN32
    return ConsoleAvailable();
#else
    return true;
#endif
  }
};

TEST_F(DoorStart, ChoosesTheSessionOrEndsTheProgram) {
  // The drop files, written again for each new caller's socket.
  auto writeFiles = [&] {
    WriteDrop("DOOR32.SYS", Door32Text("2", "-1"));
    MakeDir(dir.Path("x7"));
    WriteDrop("x7/DOOR32.SYS", Door32Text("2", "7"));
    MakeDir(dir.Path("sock"));
    WriteDrop("sock/door32.sys", Door32Text("2", "{S}"));
    WriteDrop("INFO.1", "1\r\n3\r\n\r\n\r\n30\r\nann\r\nAnn\r\nExample\r\n5\r\n9600\r\n\r\nWC5\r\n");
    WriteDrop("DOOR.SYS", "COM{S}:\r\n0\r\n0\r\n6\r\n");
    WriteDrop("BBSDEV.DRP", "2.0\r\nsocket\r\n{S}\r\n");  // refused: nothing is taken from it
    WriteDrop("NOPE.TXT", "");
  };

  const bool win = IsWindowsBuild();
  const struct {
    std::vector<std::string> args;
    std::string env;  // BBSDEV_DRP
    TEnding ending;
    int32_t node;
    int32_t comType;
    std::string comNum;
    bool login;
    std::string message;  // the line of the screen that ends the program
  } cases[] = {
      {{}, "", enLocal, 0, 0, "0", true, ""},
      {{"-N3"}, "", enLocal, 3, 0, "0", true, ""},
      {{"-N1", "-N3"}, "", enLocal, 3, 0, "0", true, ""},
      {{"-S1000"}, "", enUsage, 0, 0, "0", false, ""},
      {{"-N1", "-S{S}", "-DC:\\x\\DOOR32.SYS"}, "", enRemote, 1, 2, "{S}", false, ""},
      {{"-D"}, "", enUsage, 0, 0, "0", false, ""},
      {{"-?"}, "", enUsage, 0, 0, "0", false, ""},
      {{"-?", "-N1", "-S{S}"}, "", enRemote, 1, 2, "{S}", false, ""},
      {{"/n2", "/s{S}"}, "", enRemote, 2, 2, "{S}", false, ""},
      {{"-N1", "-S1000"}, "", enMessage, 1, 2, "1000", false, "  No Carrier Detected"},
      {{"-N2", "-S-1"}, "", win ? enUsage : enLocal, win ? 0 : 2, win ? 0 : 2, win ? "0" : "-1",
       false, ""},
      {{"-D{D}DOOR32.SYS"}, "", win ? enMessage : enLocal, 4, 2, "-1", false,
       "  Invalid comm number: -1"},
      {{"-X", "-D{D}x7/DOOR32.SYS"}, "", enLocal, 4, 2, "7", false, ""},
      {{"/d{D}sock/door32.sys"}, "", enRemote, 4, 2, "{S}", false, ""},
      {{"-D{D}INFO.1"}, "", enLocal, 0, 3, "5", false, ""},
      {{"-D{D}DOOR.SYS"}, "", enRemote, 6, 1, "{S}", false, ""},
      {{"-D{D}BBSDEV.DRP"}, "", enLocal, 0, 0, "0", false, ""},
      {{"-D{D}NOPE.TXT"}, "", enMessage, 0, 0, "0", false, "  {D}NOPE.TXT"},
      {{"-D{D}MISSING.SYS"}, "", enMessage, 0, 0, "0", false, "  {D}MISSING.SYS"},
      // The environment's drop file counts only without -?, -D and -S.
      {{"-N1"}, "{D}sock/door32.sys", enRemote, 4, 2, "{S}", false, ""},
      {{}, "{D}INFO.1", enLocal, 0, 3, "5", false, ""},
      {{"-?"}, "{D}INFO.1", enUsage, 0, 0, "0", false, ""},
      {{"-D{D}MISSING.SYS"}, "{D}INFO.1", enMessage, 0, 0, "0", false, "  {D}MISSING.SYS"},
      {{"-S{S}"}, "{D}INFO.1", enUsage, 0, 0, "0", false, ""},
  };
  for (const auto& c : cases) {
    Fresh();
    writeFiles();
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label + "BBSDEV_DRP=" + c.env);
    if (!c.env.empty()) SetEnvOverride("BBSDEV_DRP", Fill(c.env));
    const int64_t slept = clock.Slept();
    const int32_t code = Start(c.args);

    EXPECT_EQ(DropInfo.Node, c.node);
    EXPECT_EQ(DropInfo.ComType, c.comType);
    EXPECT_EQ(std::to_string(DropInfo.ComNum), Fill(c.comNum));
    EXPECT_EQ(logins, c.login ? 1 : 0);
    if (c.ending == enLocal || c.ending == enRemote) {
      EXPECT_EQ(code, -1) << "the program ended";
      EXPECT_EQ(LocalMode, c.ending == enLocal);
      // Every visit a BBS started runs the caller's limits, on the socket or not; the sysop's
      // local login alone plays without them.
      EXPECT_EQ(Session.TimersOn, !c.login);
      EXPECT_EQ(Session.TimeOn, NowDateTime());
      EXPECT_EQ(LastKey.KeyTime, NowDateTime());
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(clock.Slept() - slept, c.ending == enMessage ? 2500 : 0);
    }
    if (c.ending == enRemote) {
      // The caller's screen is cleared; the end of the program resets it and hangs up.
      EXPECT_EQ(pair->ReadUntil("\x1b[1;1f"), "\x1b[2J\x1b[1;1f");
      EXPECT_EQ(EndCode([] { Halt(0); }), 0);
      EXPECT_EQ(pair->ReadToClose(), "\x1b[0;37m\x1b[40m\x1b[40m\x1b[255B\x1b[255D");
    }
    if (!ConsoleReadable()) continue;
    const std::string screen = ConsoleText();
    if (c.ending == enUsage) {
      EXPECT_NE(screen.find("\n USAGE: vexil <PARAMETERS>\n"), std::string::npos) << screen;
    }
    if (c.ending == enMessage) {
      EXPECT_NE(screen.find("\n" + Fill(c.message) + "\n\n"), std::string::npos) << screen;
    }
  }
}

TEST_F(DoorStart, UnknownOptionsGoToTheProgramsHandler) {
  EXPECT_EQ(Start({"-L", "-Tfoo", "x", "-", "/qq", "-P_Ann_"}), -1);
  EXPECT_EQ(extraOptions, (std::vector<std::string>{"L", "Tfoo", "Qq", "P_Ann_"}));
  EXPECT_TRUE(LocalMode);  // -L is no option of the door's own: local is where it starts
  EXPECT_EQ(logins, 1);
}

TEST_F(DoorStart, DisplayNamesFallBackOnEachOther) {
  WriteDrop("DOOR32.SYS", Door32Text("0", "0"));
  Start({"-D{D}DOOR32.SYS"});
  EXPECT_EQ(DropInfo.DisplayAlias, "Ann Example");
  EXPECT_EQ(DropInfo.DisplayRealName, "Ann Example");

  Fresh();
  WriteDrop("DOOR32.SYS", Door32Text("0", "0", "annie"));
  Start({"-D{D}DOOR32.SYS"});
  EXPECT_EQ(DropInfo.DisplayAlias, "annie");
  EXPECT_EQ(DropInfo.DisplayRealName, "Ann Example");

  Fresh();
  Start({});
  EXPECT_EQ(DropInfo.DisplayAlias, "");
  EXPECT_EQ(DropInfo.DisplayRealName, "");
}

TEST_F(DoorStart, UsageScreenLines) {
  OnUsage = DefaultUsage;
  EXPECT_EQ(Start({"-?"}), 0);
  if (!ConsoleReadable()) GTEST_SKIP() << "no console to read back";
  const std::string expected =
      "\n"
      " USAGE: vexil <PARAMETERS>\n"
      "\n"
      " Load settings from a dropfile (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF or INFO.*)\n"
      "  -D         PATH\\FILENAME OF DROPFILE\n"
      " Example: vexil -DC:\\BBS\\NODE1\\DOOR32.SYS\n"
      "\n"
      " Pass settings on command-line\n"
      "  -N         NODE NUMBER\n"
      "  -S         SOCKET HANDLE\n"
      " Example: vexil -N1 -S1000\n"
      "\n"
      " Run in local mode\n"
      "  -L         LOCAL MODE\n"
      " Example: vexil -L\n"
      "\n"
      " Optional parameters\n"
      "  -X         DISABLE COMM ROUTINES (STDIO MODE)\n"
      "\n";
  EXPECT_EQ(ConsoleText().substr(0, expected.size()), expected);
}

TEST_F(DoorStart, RemoteVisitEndsThroughTheExitChain) {
  // Idle limit passed: the caller is told, the screen reset, the line closed, exit code 0.
  EXPECT_EQ(Start({"-N1", "-S{S}"}), -1);
  pair->ReadUntil("\x1b[1;1f");
  clock.Advance(301 * 1000);
  EXPECT_EQ(EndCode([] { DoorKeyPressed(); }), 0);
  const std::string tail = pair->ReadToClose();
  EXPECT_NE(tail.find("  Idle Time Limit Exceeded.  Returning To BBS...\r\n"), std::string::npos);
  EXPECT_EQ(tail.substr(tail.size() - 12), "\x1b[255B\x1b[255D");

  // The caller hangs up: found within a second of waiting for a key.
  Fresh();
  EXPECT_EQ(Start({"-N1", "-S{S}"}), -1);
  pair->ReadUntil("\x1b[1;1f");
  clock.Advance(1000);
  EXPECT_FALSE(DoorKeyPressed());
  pair->HangUp();
  const int64_t start = NowMs();
  int64_t found = -1;
  OnCarrierLost = [&] {
    found = NowMs() - start;
    DefaultCarrierLost();
  };
  EXPECT_EQ(EndCode([] { DoorReadKey(); }), 0);
  EXPECT_GE(found, 0);
  EXPECT_LE(found, 1000);
  EXPECT_EQ(NowMs() - start, found + 2500);
  if (ConsoleReadable()) {
    EXPECT_NE(ConsoleText().find("Caller Dropped Carrier."), std::string::npos);
  }

  // A caller who had hung up before the door started: no carrier.
  Fresh();
  pair->HangUp();
  EXPECT_EQ(Start({"-N1", "-S{S}"}), 0);
  if (ConsoleReadable()) {
    EXPECT_NE(ConsoleText().find("\n  No Carrier Detected\n"), std::string::npos);
  }
}

// A BBS that runs the door on standard input and output holds its caller to the same limits as
// one that hands over a socket, ended the same way (exit code 0); the sysop's local play keeps
// going however long it lasts.
TEST_F(DoorStart, EveryVisitABbsStartedRunsTheCallersLimits) {
  const struct {
    std::vector<std::string> args;
    std::string drop;  // DOOR32.SYS: comm type, handle and minutes left
    int32_t seconds;   // without a key
    const char* ends;  // the hook that ends the visit, none for a visit that goes on
  } cases[] = {
      {{"-X", "-D{D}DOOR32.SYS"}, "2\r\n7\r\n38400\r\nBBS\r\n1\r\nAnn\r\n\r\n20\r\n1\r\n1\r\n4\r\n",
       61, "time"},
      {{"-D{D}DOOR32.SYS"}, "0\r\n0\r\n38400\r\nBBS\r\n1\r\nAnn\r\n\r\n20\r\n1\r\n1\r\n4\r\n",
       61, "time"},
      {{"-D{D}DOOR32.SYS"}, "0\r\n0\r\n38400\r\nBBS\r\n1\r\nAnn\r\n\r\n20\r\n60\r\n1\r\n4\r\n",
       301, "idle"},
      {{"-N3"}, "", 100000, ""},
  };
  for (const auto& c : cases) {
    Fresh();
    SCOPED_TRACE(c.args.back() + " " + std::to_string(c.seconds) + " s");
    if (!c.drop.empty()) WriteDrop("DOOR32.SYS", c.drop);
    std::string ended;
    OnTimeExpired = [&] {
      ended = "time";
      DefaultTimeExpired();
    };
    OnIdleTimeout = [&] {
      ended = "idle";
      DefaultIdleTimeout();
    };
    ASSERT_EQ(Start(c.args), -1);
    EXPECT_TRUE(LocalMode);
    // The checks run once a second while the door waits for a key. A visit without limits is
    // looked at a minute at a time (any limit would end it at the first look past it): a look
    // is a round trip to the console, under wine a slow one.
    const int32_t step = *c.ends ? 1 : 60;
    int32_t code = -1;
    for (int32_t s = 0; s < c.seconds + 1 && code == -1; s += step) {
      clock.Advance(1000 * step);
      code = EndCode([] { DoorKeyPressed(); });
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(code, *c.ends ? 0 : -1);
  }
}

// -N1 -S with a handle that is open but no caller's line (a file, as a terminal would be): no
// remote visit talks to it; the door refuses it as it refuses a handle that is not open at all.
TEST_F(DoorStart, AHandleThatIsNoConnectedSocketIsNoCarrier) {
  TOpenFileHandle file(dir.Path("not-a-socket"));
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(Start({"-N1", "-S" + std::to_string(file.Number())}), 0);
  EXPECT_EQ(clock.Slept(), 2500);
  EXPECT_FALSE(Session.TimersOn);
  if (ConsoleReadable()) {
    EXPECT_NE(ConsoleText().find("\n  No Carrier Detected\n"), std::string::npos);
  }
}

#ifndef _WIN32
TEST_F(DoorStart, LocalLoginAsksForANameUntilOneIsGiven) {
  OnLocalLogin = DefaultLocalLogin;
  // Ctrl-Y and Enter give nothing: asked again; then the default with "Al" typed after it.
  terminal.Feed("\x19\rAl\r");
  EXPECT_EQ(Start({"-N3"}), -1);
  EXPECT_EQ(DropInfo.RealName, "SYSOPAl");
  EXPECT_EQ(DropInfo.Alias, "SYSOPAl");
  EXPECT_EQ(DropInfo.DisplayAlias, "SYSOPAl");
  const std::string& out = terminal.Output;
  EXPECT_NE(out.find("  \x1b[1;37m\x1b[44m  LOCAL LOGIN - FOR NODE 3\x1b[0;37m\x1b[40m\x1b[40m\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("Run vexil /? for command-line usage help"), std::string::npos);
  size_t asked = 0;
  for (size_t at = 0; (at = out.find("Name or handle ", at)) != std::string::npos; ++at) ++asked;
  EXPECT_EQ(asked, 2u);
  // The screen is cleared after the login.
  EXPECT_EQ(out.substr(out.size() - 10), "\x1b[2J\x1b[1;1f");
}
#endif

#ifdef _WIN32
TEST_F(DoorStart, WindowsKeepsRow25ForTheStatusBar) {
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console";
  EXPECT_EQ(Start({"-N1", "-S{S}"}), -1);
  const TTextWindow window = ConsoleWindow();
  EXPECT_EQ(window.Left, 1);
  EXPECT_EQ(window.Top, 1);
  EXPECT_EQ(window.Right, 80);
  EXPECT_EQ(window.Bottom, 24);
  // The caller's screen shows locally; the once-a-second check draws the status bar.
  DoorWrite("\x1b[24;1Hbottom line");
  EXPECT_EQ(ConsoleRow(24).substr(0, 11), "bottom line");
  DoorKeyPressed();
  EXPECT_EQ(ConsoleRow(25)[0], '\xFE');
  EXPECT_EQ(ConsoleRow(25)[79], '\xFE');
}
#endif

}  // namespace
}  // namespace vexil
