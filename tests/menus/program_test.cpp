#include "menus/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "league/leaguefiles.h"
#include "menus_fixture.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "play/keys.h"
#include "play/playstate.h"
#include "play/rules.h"
#include "support/play/autoplayer.h"

namespace vexil {
namespace {

// Whole visits through MainProgram on the fake clock: a caller on a loopback pair (or, on Linux,
// a local session on the scripted terminal), the program's directory a fresh one.
class ProgramTest : public TScreenTest {
protected:
  std::string savedProgramDir = ProgramDir();

  void SetUp() override {
    TScreenTest::SetUp();
    SetProgramDir(dir.Dir());
    FreshStart();
  }
  void TearDown() override {
    ClearEndSignal();
    SetProgramDir(savedProgramDir);
    TScreenTest::TearDown();
  }

  // Every layer as a new process finds it: the start-up settles the session from the command
  // line and the rest from the files.
  static void FreshStart() {
    StartDoor();
#ifdef _WIN32
    OnSysopKey = [](uint8_t scan) { return scan == 3; };  // as the door fixture has it
#endif
    StartEngine();
    StartLeague();
    StartPlay();
    StartMenus();
  }

  std::string Handle() const { return std::to_string(pair.DoorHandle()); }

  // A DOOR32.SYS for the caller on the pair; emulation 1 is ANSI.
  std::string Door32(const std::string& alias, const std::string& realName = "Real Caller",
                     int32_t minutes = 60, int32_t emulation = 1) {
    return Door32On(pair, alias, realName, minutes, emulation);
  }
  std::string Door32On(const TLoopbackPair& line, const std::string& alias,
                       const std::string& realName, int32_t minutes, int32_t emulation) {
    const std::string path = dir.Path("DOOR32.SYS");
    std::ofstream(path, std::ios::binary)
        << "2\r\n" << line.DoorHandle() << "\r\n38400\r\nTest BBS\r\n1\r\n" << realName << "\r\n"
        << alias << "\r\n100\r\n" << minutes << "\r\n" << emulation << "\r\n3\r\n";
    return "-D" + path;
  }

  // Runs the visit with the command line; the exit code, or -1 when MainProgram returned (the
  // program then ends with 0 as well).
  int32_t Visit(const std::vector<std::string>& args) {
    std::vector<std::string> line{"vexil"};
    line.insert(line.end(), args.begin(), args.end());
    SetParams(line);
    return EndCode([] { MainProgram(); });
  }

  // What the caller was sent: everything up to the door's close, or up to now when the visit
  // returned and the line is still up.
  std::string Received(int32_t code) {
    if (code >= 0) return pair.ReadToClose();
    const std::string end = "<end of visit>";
    DoorWrite(end);
    const std::string bytes = pair.ReadUntil(end);
    return bytes.substr(0, bytes.size() - end.size());
  }

  bool DataFile(const std::string& name) { return FileExists(dir.Path(name)); }

  // The visit that ended with code showed the caller the screen of a door that cannot start.
  void ExpectTurnedAway(int32_t code) {
    EXPECT_EQ(code, 0);
    TScreenGrid grid;
    grid.Feed(Received(code));
    EXPECT_EQ(Trimmed(grid, 10), "Sorry - Vexillo is not set up right on this BBS.");
    EXPECT_EQ(Trimmed(grid, 12), "Please tell the sysop.");
    EXPECT_EQ(Trimmed(grid, 14), "Press any key");
  }
};

TEST_F(ProgramTest, Options) {
  const struct {
    char letter;
    const char* value;
    const char* name;
    int32_t testToday;
  } cases[] = {
      {'P', "John_Q_Public", "John Q Public", 0},
      {'P', "__", "", 0},
      {'P', "_\tAnn__", "Ann", 0},
      {'T', "20260230", "", 0},  // no such day
      {'T', "2026022", "", 0},
      {'T', "tomorrow", "", 0},
      {'T', "20260228", "", 20260228},
      {'L', "", "", 0},
  };
  for (const auto& c : cases) {
    InitProgram();
    TestToday = 0;
    HandleOption(c.letter, c.value);
    EXPECT_EQ(NameOverride, c.name) << c.letter << c.value;
    EXPECT_EQ(TestToday, c.testToday) << c.letter << c.value;
  }
  HandleOption('T', "20260301");
  HandleOption('T', "20260228");
  HandleOption('T', "20269999");
  EXPECT_EQ(TestToday, 20260228);  // the last valid one
  EXPECT_FALSE(Utf8Local);
  HandleOption('U', "");
  EXPECT_TRUE(Utf8Local);
}

TEST_F(ProgramTest, ARemoteVisitFromTitleToFarewell) {
  pair.Send("q");
  const int32_t code = Visit({"-N3", "-S" + Handle(), "-T20260228", "-u"});
  EXPECT_EQ(code, -1);
  const std::string sent = Received(code);
  EXPECT_EQ(ProgName, "Vexil 2026.10.31.2");
  EXPECT_EQ(CurrentUser, "Node 3 caller");
  EXPECT_TRUE(Utf8Local);
  EXPECT_FALSE(Session.PipeCodes);
  EXPECT_TRUE(DataFile("vexil.ini"));
  EXPECT_EQ(HomeDir, dir.Dir());
  // The test date holds for the run and moves on at midnight like the real one.
  EXPECT_EQ(Today(), 20260228);
  clock.Advance(12LL * 3600 * 1000);
  EXPECT_EQ(Today(), 20260301);

  const std::vector<TScreenGrid> frames = Frames(sent);
  ASSERT_GE(frames.size(), 3u);
  const TScreenGrid& menu = frames[frames.size() - 2];
  EXPECT_NE(menu.Row(15).find("Sat Feb 28, 2026"), std::string::npos);
  const TScreenGrid& farewell = frames.back();
  EXPECT_EQ(farewell.Cells(11, 27, 53), "Thanks for playing Vexillo.");
  EXPECT_EQ(farewell.AttrAt(27, 11), 15);
  EXPECT_EQ(farewell.Cells(13, 24, 56), "A new board drops every midnight.");
  EXPECT_EQ(farewell.AttrAt(24, 13), 8);
  EXPECT_EQ(farewell.Y(), 23);
  EXPECT_EQ(farewell.X(), 1);
  EXPECT_EQ(farewell.Attr(), 7);
  EXPECT_EQ(sent.substr(sent.size() - 6), "\x1b[?25h");
  EXPECT_GE(clock.Slept(), 900);
}

TEST_F(ProgramTest, ThePlayersName) {
  const struct {
    std::string alias, realName, user;
  } cases[] = {
      {"Abcdefghijklmnopqrstuvwxyz123456789", "Real", "Abcdefghijklmnopqrstuvwxyz1234"},
      {"", "  Real Name\t", "Real Name"},
      {" \t ", "", "Node 3 caller"},
  };
  for (const auto& c : cases) {
    pair.Send("q");
    EXPECT_EQ(Visit({Door32(c.alias, c.realName)}), -1);
    EXPECT_EQ(CurrentUser, c.user);
    Received(-1);
    FreshStart();
  }
}

TEST_F(ProgramTest, ATerminalWithoutAnsiIsTurnedAwayWithNothingWritten) {
  pair.Send("x");
  const int32_t code = Visit({Door32("Ann", "Ann", 60, 0)});
  EXPECT_EQ(code, 0);
  const std::string sent = Received(code);
  const std::string text = "\r\n  Vexillo needs ANSI graphics.  Turn ANSI on and come back!\r\n"
                           "\r\n  Press a key...";
  EXPECT_NE(sent.find(text), std::string::npos);
  for (const char* name : {"vexil.ini", "vexil.dat", "vexil.key", "vexil.lck"})
    EXPECT_FALSE(DataFile(name)) << name;
}

TEST_F(ProgramTest, AConfigurationThatCannotBeReadDealsNothing) {
  ASSERT_TRUE(MakeDir(dir.Path("vexil.ini")));
  pair.Send("x");
  ExpectTurnedAway(Visit({"-N3", "-S" + Handle()}));
  // The sysop's console names the file and the reason (where there is a console to read).
  if (ConsoleAvailable()) {
    const std::string console = ConsoleText();
    EXPECT_NE(console.find("configuration could not be loaded"), std::string::npos) << console;
    EXPECT_NE(console.find("vexil.ini cannot be read"), std::string::npos) << console;
  }
  for (const char* name : {"vexil.dat", "vexil.key"}) EXPECT_FALSE(DataFile(name)) << name;
  EXPECT_EQ(BoardSeed, 0u);
}

// A score file whose records this node cannot hold (here: more slots than record indices reach)
// turns the caller away as a configuration that cannot be loaded, rather than ending the program
// with nothing on the screen; the sysop's console names the file.
TEST_F(ProgramTest, AScoreFileTooLargeToHoldDealsNothing) {
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.ini"),
                          "PiecesPerDay=60\nMakeupDays=30\nPlayAheadDay=22\nBoardSeed=7\n"
                          "StartDate=20260101\nInterBBS=0\n"));
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.dat"), omCreate));
    if (!file.Truncate(int64_t(150) << 30)) GTEST_SKIP() << "no such file can be made here";
  }
  pair.Send("x");
  ExpectTurnedAway(Visit({"-N3", "-S" + Handle()}));
  if (ConsoleAvailable()) {
    const std::string console = ConsoleText();
    EXPECT_NE(console.find("the scores could not be loaded"), std::string::npos) << console;
    EXPECT_NE(console.find("vexil.dat holds 2516582400 record slots"), std::string::npos)
        << console;
  }
  EXPECT_EQ(FileSize(dir.Path("vexil.dat")), int64_t(150) << 30);
  EXPECT_FALSE(DataFile("vexil.key"));
}

// A data lock that nobody lets go of is named on the sysop's console at start-up, with what to
// do; the visit goes on.
TEST_F(ProgramTest, ALockNobodyLetsGoOfIsNamedOnTheConsole) {
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.ini"),
                          "PiecesPerDay=60\nMakeupDays=30\nPlayAheadDay=22\nBoardSeed=7\n"
                          "StartDate=20260101\nInterBBS=0\n"));
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.lck") + PathSeparator() + "owner.1",
                          "pid=4242\nhost=" + HostName() + "-elsewhere\nstart=1\ntake=1\n"));
  pair.Send("q");
  const int32_t code = Visit({"-N3", "-S" + Handle()});
  EXPECT_EQ(code, -1);
  EXPECT_EQ(Received(code).find("vexil.lck"), std::string::npos);
#ifndef _WIN32
  // (A Windows console shows the caller's screen as well, which draws over the note.)
  if (ConsoleAvailable()) {
    // Long lines wrap at the console's edge.
    std::string console = ConsoleText();
    std::erase(console, '\n');
    EXPECT_NE(console.find("The data lock " + dir.Path("vexil.lck") + " is held by process 4242"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("If no node is running, remove it."), std::string::npos) << console;
  }
#endif
}

// What vexil.ini gave that the door does not use as written is told on the sysop's console at
// start-up, never to the caller.
TEST_F(ProgramTest, TheSysopIsToldWhatTheConfigurationDidNotTake) {
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.ini"),
                          "PiecesPerDay=9999\nMakeupDays=30\nPlayAheadDay=22\nBoardSeed=7\n"
                          "StartDate=20260101\nInterBBS=0\n"));
  pair.Send("q");
  const int32_t code = Visit({"-N3", "-S" + Handle()});
  EXPECT_EQ(code, -1);
  const std::string note = "vexil.ini: PiecesPerDay=9999 is out of range (20 to 500); 500 is used";
  EXPECT_EQ(Received(code).find("PiecesPerDay"), std::string::npos);
#ifndef _WIN32
  // (A Windows console shows the caller's screen as well, whose first frame draws over the note:
  // what is left of it at the end of the visit is the farewell.)
  if (ConsoleAvailable()) {
    const std::string console = ConsoleText();
    EXPECT_NE(console.find(note), std::string::npos) << console;
  }
#endif
  EXPECT_EQ(PiecesPerDay, 500);
}

TEST_F(ProgramTest, LeagueCheckInAtStartUp) {
  for (const bool due : {false, true}) {
    SCOPED_TRACE(due ? "an exchange due" : "no exchange due");
    // A joined league whose records were fetched just now (or long ago) and nothing unsent.
    ResetMenusState();
    HomeDir = dir.Dir();
    LeagueOf({});
    if (due) {
      LastOK = NowSeconds() - 1000;
      SaveLeagueState();
    }
    {
      TDataLock lock;
      ASSERT_TRUE(lock.Held() && WriteConfig());
    }
    FreshStart();
    pair.Send("q");
    const int32_t code = Visit({"-N3", "-S" + Handle()});
    ASSERT_EQ(code, -1);
    const std::vector<TScreenGrid> frames = Frames(Received(code));
    ASSERT_GE(frames.size(), 3u);
    // After the door kit's own clear: the title at once, or the check-in first.
    for (int32_t row = 1; row <= 24; ++row) EXPECT_EQ(Trimmed(frames[0], row), "") << row;
    const TScreenGrid& next = frames[1];
    EXPECT_EQ(next.Cells(12, 26, 55) == "Checking in with the league...", due);
    EXPECT_EQ(next.Cells(2, 24, 25), due ? "  " : "\xDB\xDE");
    if (due) {
      EXPECT_EQ(next.AttrAt(26, 12), 8);
    }
    EXPECT_EQ(LastTry > LastOK, due);  // the server at port 1 was not there
  }
}

TEST_F(ProgramTest, AnEndFromOutsideIsALostCarrier) {
  NoteEndSignal();
  const int32_t code = Visit({"-N3", "-S" + Handle()});
  EXPECT_EQ(code, 0);
  if (ConsoleAvailable()) {
    EXPECT_NE(ConsoleText().find("Caller Dropped Carrier."), std::string::npos);
  }
  Received(code);
}

#ifndef _WIN32
TEST_F(ProgramTest, LocalVisits) {
  const struct {
    const char* option;
    const char* keys;
    const char* user;
    bool prompted;
  } cases[] = {
      {"-PJohn_Q_Public", "q", "John Q Public", false},
      {"-P__", "\031Bob\rq", "Bob", true},  // Ctrl+Y clears the offered name
      {"-PAnn", "\x1b", "Ann", false},
  };
  for (const auto& c : cases) {
    terminal.Output.clear();
    terminal.Feed(c.keys);
    EXPECT_EQ(Visit({c.option, "-T20260228"}), -1) << c.option;
    EXPECT_EQ(CurrentUser, c.user);
    EXPECT_EQ(terminal.Output.find("LOCAL LOGIN") != std::string::npos, c.prompted) << c.option;
    EXPECT_NE(terminal.Output.find("Thanks for playing Vexillo."), std::string::npos);
    FreshStart();
  }
}

TEST_F(ProgramTest, ALocalTerminalAtItsEndIsALostCarrier) {
  // A stdio caller who hangs up, in the menu and at the login prompt.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-PAnn"},
                                               std::vector<std::string>{}}) {
    terminal.Output.clear();
    terminal.EndOfInput = true;
    EXPECT_EQ(Visit(args), 0);
    EXPECT_NE(terminal.Output.find("Caller Dropped Carrier."), std::string::npos);
    EXPECT_FALSE(DataFile("vexil.dat"));
    FreshStart();
  }
}
#endif

// Every end of the visit the door kit forces, wherever the caller is: a game in progress is
// banked as quit, nothing is written otherwise, and the program ends with 0.
class ForcedEnd : public ProgramTest {
protected:
  enum TCause { Carrier, Idle, Time };

  // The hooks as the start-up installs them.
  static void HookAsTheProgram() {
    SavedCarrierLost = OnCarrierLost;
    SavedIdleTimeout = OnIdleTimeout;
    SavedTimeExpired = OnTimeExpired;
    OnCarrierLost = GameCarrierLost;
    OnIdleTimeout = GameIdleTimeout;
    OnTimeExpired = GameTimeExpired;
  }

  static const char* MessageOf(TCause cause) {
    switch (cause) {
      case Carrier: return "";
      case Idle: return "Idle Time Limit Exceeded.  Returning To BBS...";
      default: return "Your Time Has Expired.  Returning To BBS...";
    }
  }
};

TEST_F(ForcedEnd, DuringAGameOrAPause) {
  for (const bool paused : {false, true}) {
    for (const TCause cause : {Carrier, Idle, Time}) {
      SCOPED_TRACE(std::string(paused ? "paused, " : "playing, ") + std::to_string(cause));
      TTempDir data;
      TLoopbackPair line;
      FreshStart();
      ResetMenusState();
      HookAsTheProgram();
      GoRemote(line);
      HomeDir = data.Dir();
      SetDefaultKeys(KeyMap);
      TDayBoard board;
      DealBoard(Today(), board);
      // An empty well at the slowest speed: the game outlasts the limits below.
      board.Well.fill(0);
      board.StartLevel = 1;
      ASSERT_TRUE(StartGameOn(board, Today()));
      if (paused) line.Send("p");
      switch (cause) {
        case Carrier: line.HangUp(); break;
        case Idle: Session.MaxIdle = 8; break;
        case Time: DropInfo.MaxSeconds = 10; break;
      }
      const int32_t code = EndCode([] {
        NextPiece();
        if (EndState == 0) GameLoop();
      });
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(GamePending);
      TPlayRec rec{};
      std::ifstream(data.Path("vexil.dat"), std::ios::binary)
          .read(reinterpret_cast<char*>(&rec), sizeof rec);
      EXPECT_EQ(rec.Outcome, 3);
      EXPECT_EQ(rec.Score(), Score);
      EXPECT_EQ(rec.ColumnsDropped(), ColumnsDropped);
      if (cause != Carrier) {
        const std::string sent = line.ReadUntil(MessageOf(cause));
        EXPECT_NE(sent.find(MessageOf(cause)), std::string::npos);
      }
      SockClose(false);
      InitSock();
    }
  }
}

TEST_F(ForcedEnd, InTheMenu) {
  for (const TCause cause : {Carrier, Idle, Time}) {
    SCOPED_TRACE(cause);
    TLoopbackPair line;
    FreshStart();
    // The caller hangs up a minute into the menu.
    if (cause == Carrier) OnIdleWarning = [&line](uint8_t) { line.HangUp(); };
    const int32_t code = Visit({Door32On(line, "Ann", "Ann", cause == Time ? 1 : 60, 1)});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(DataFile("vexil.dat"));
    if (cause != Carrier) {
      const std::string sent = line.ReadToClose();
      EXPECT_NE(sent.find(MessageOf(cause)), std::string::npos);
    }
    SockClose(false);
    InitSock();
  }
}

// The board preview writes nothing, so an end there leaves no record; at the results the game
// is already banked and stays as it was (a game left alone ends with the well full).
TEST_F(ForcedEnd, AtThePreviewAndTheResults) {
  const struct {
    const char* place;
    bool dropIn;  // Enter at the preview
    int32_t records;
  } places[] = {
      {"the preview", false, 0},
      {"the results", true, 1},
  };
  for (const auto& place : places) {
    for (const TCause cause : {Carrier, Idle, Time}) {
      SCOPED_TRACE(std::string(place.place) + ", " + std::to_string(cause));
      TTempDir data;
      SetProgramDir(data.Dir());
      TLoopbackPair line;
      FreshStart();
      line.Send("p");
      // Enter goes once the preview has reached the caller: one typed before it is thrown away.
      TGameClock watching;
      watching.Set(clock.LocalMs());
      watching.LookMs = 1000;
      bool entered = !place.dropIn;
      watching.OnMoved = [&] {
        if (!entered && line.HasSent("drop in")) {
          entered = true;
          line.Send("\r");
        }
      };
      SetClock(&watching);
      // The caller hangs up once the wait for a key has gone on for minutes.
      if (cause == Carrier) OnIdleWarning = [&line](uint8_t) { line.HangUp(); };
      const int32_t code = Visit({Door32On(line, "Ann", "Ann", cause == Time ? 1 : 60, 1)});
      SetClock(&clock);
      EXPECT_EQ(code, 0);
      std::ifstream file(data.Path("vexil.dat"), std::ios::binary | std::ios::ate);
      const int64_t size = file ? int64_t(file.tellg()) : 0;
      EXPECT_EQ(size, int64_t(place.records) * PlayRecSize);
      if (place.records > 0) {
        TPlayRec rec{};
        file.seekg(0);
        file.read(reinterpret_cast<char*>(&rec), sizeof rec);
        EXPECT_EQ(rec.Outcome, 2);
        EXPECT_EQ(rec.Name(), "Ann");
      }
      if (cause != Carrier) {
        const std::string sent = line.ReadToClose();
        EXPECT_NE(sent.find(place.records > 0 ? "THE WELL IS FULL" : "drop in"),
                  std::string::npos);
        EXPECT_NE(sent.find(MessageOf(cause)), std::string::npos);
      }
      SockClose(false);
      InitSock();
    }
  }
}

}  // namespace
}  // namespace vexil
