#include "engine/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/dates.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/target.h"
#include "support/engine/joinleague.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/permissions.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// Lines 1 to 45 of a first run's vexil.ini; the two filled-in values are placeholders.
const char* const FirstRunIni =
    "; Vexillo configuration\n"
    ";\n"
    "; Changing PiecesPerDay, SpecialBoards or BoardSeed changes the boards themselves,\n"
    "; so scores from before and after the change are not comparable.\n"
    "; Decide once, then leave them alone.\n"
    "\n"
    "; How many columns of gems each daily board hands out (20-500)\n"
    "PiecesPerDay=60\n"
    "\n"
    "; How many days back a missed board can still be made up (0 = no make-ups)\n"
    "MakeupDays=30\n"
    "\n"
    "; From this day of each month, callers may play the rest of that month's\n"
    "; boards ahead of time (handy before a trip).  A score played ahead is kept\n"
    "; sealed - off every scoreboard - until its own day arrives.\n"
    "; 0 = no playing ahead.  1 = the whole month is open from the 1st.\n"
    "PlayAheadDay=22\n"
    "\n"
    "; 1 = special days: Debris, Flash and Canyon days start with gems already in\n"
    ";     the well, and a Rush day starts fast.  0 = every day is Classic.\n"
    "SpecialBoards=1\n"
    "\n"
    "; What makes this BBS's boards its own.  Picked at random the first time\n"
    "; the door ran.  Every caller here gets the same board each day; another\n"
    "; BBS has a different number and so gets different boards.  LEAVE IT ALONE:\n"
    "; changing it changes every board.  (BBSes that WANT the same boards can\n"
    "; agree to use the same number, PiecesPerDay and SpecialBoards.)\n"
    "BoardSeed=<seed>\n"
    "\n"
    "; First day of play on this BBS (YYYYMMDD).  Earlier days are not offered.\n"
    "; Set automatically the first time the door runs.\n"
    "StartDate=<start>\n"
    "\n"
    "; ----------------------------------------------------------------------\n"
    "; INTERBBS LEAGUE (optional).  To join one, fill in these three lines:\n"
    ";   InterBBS      1 = swap scores with a league server, 0 = this BBS only\n"
    ";   LeagueServer  the server's address: host, or host:port\n"
    ";   BBSName       your BBS's name as the other boards will see it (30 chars)\n"
    "; That is all.  The server hands out the league's boards and rules, and\n"
    "; the door notes them below by itself.  While a league is joined, ITS\n"
    "; make-up and play-ahead rules apply instead of the two settings above.\n"
    "; (The MS-DOS build cannot reach a server and always stays local.)\n"
    "InterBBS=0\n"
    "LeagueServer=\n"
    "BBSName=\n";

// A file with every key, so a start-up load leaves it alone unless a check demands otherwise.
const char* const CompleteIni =
    "PiecesPerDay=60\nMakeupDays=30\nPlayAheadDay=22\nSpecialBoards=1\nBoardSeed=12345\n"
    "StartDate=20260101\nInterBBS=0\nLeagueServer=\nBBSName=\n";

// Text with "\n" line ends turned into the build's line break.
std::string Native(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += LineBreak();
    else
      out += c;
  }
  return out;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    clock.SetLocal(2026, 3, 10, 14, 30);
    savedProgramDir = ProgramDir();
    SetProgramDir(dir.Dir());
    HomeDir = dir.Dir();
  }
  void TearDown() override {
    SetProgramDir(savedProgramDir);
    StartEngine();
  }

  void WriteIni(const std::string& text) { ASSERT_TRUE(ReplaceFile(dir.Path("vexil.ini"), text)); }
  std::string Ini() {
    std::string data;
    ReadWholeFile(dir.Path("vexil.ini"), data);
    return data;
  }
  void ReadIni(const std::string& text) {
    WriteIni(text);
    ReadConfig();
  }
  // The start-up load, which is to succeed here.
  void Load() {
    std::string failure;
    EXPECT_TRUE(LoadConfig(failure)) << failure;
    EXPECT_EQ(failure, "");
  }
  // A start-up load that is to refuse file: the reason holds says, and the file, the data
  // directory and (when no seed was read) the board seed are left as they were.
  void ExpectRefused(const std::string& file, const std::string& says) {
    InitConfig();
    WriteIni(file);
    std::string failure;
    EXPECT_FALSE(LoadConfig(failure));
    EXPECT_NE(failure.find(says), std::string::npos) << failure;
    EXPECT_EQ(Ini(), file);
    EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  }
  // Runs the start-up load and tells whether it rewrote vexil.ini.
  bool LoadRewrites() {
    const std::string before = Ini();
    Load();
    return Ini() != before;
  }

  TTempDir dir;
  TFakeClock clock;
  TScopedClock scoped{clock};
  std::string savedProgramDir;
};

TEST_F(ConfigTest, VersionTextNamesThePlatform) {
  const TTargetPlatform saved = TargetPlatform;
  struct {
    TTargetPlatform platform;
    const char* text;
  } cases[] = {{tpWin32, "v2026.10.31.2 (Win32)"},    {tpWin64, "v2026.10.31.2 (Win64)"},
               {tpLinux, "v2026.10.31.2 (Linux)"},    {tpRPi, "v2026.10.31.2 (LinuxARM)"},
               {tpMSDOS, "v2026.10.31.2 (MS-DOS)"},   {tpUnknown, "v2026.10.31.2"},
               {TTargetPlatform(9), "v2026.10.31.2"}};
  for (const auto& c : cases) {
    TargetPlatform = c.platform;
    EXPECT_EQ(VersionText(), c.text) << int(c.platform);
  }
  InitTarget();
  EXPECT_FALSE(PlatformName().empty());
  TargetPlatform = saved;
}

TEST_F(ConfigTest, LineForms) {
  ReadIni(
      "  piecesperday   =   77  \n"
      "MakeupDays\n"                  // no "=": ignored
      ";MakeupDays=1\n"
      "  # MakeupDays=2\n"
      "[MakeupDays=3]\n"
      "\t;PlayAheadDay=4\n"
      "LeagueKey = a=b = c \n"        // the value may hold "="
      "UnknownKey=5\n"
      "Makeup Days=6\n"
      "=7\n"
      "BBSName=First\r\n"
      "BBSName=Second\r"              // a lone CR ends a line too; the last line wins
      "leagueserver=host:2323");      // no line break at the end
  EXPECT_EQ(PiecesPerDay, 77);
  EXPECT_EQ(MakeupDays, 30);
  EXPECT_EQ(PlayAheadDay, 22);
  EXPECT_EQ(LeagueKey, "a=b = c");
  EXPECT_EQ(BBSName, "Second");
  EXPECT_EQ(LeagueServer, "host:2323");
}

TEST_F(ConfigTest, NumberValues) {
  using Get = std::function<int64_t()>;
  const Get pieces = [] { return PiecesPerDay; };
  const Get seed = [] { return BoardSeed; };
  struct {
    const char* file;
    Get get;
    int64_t expected;
  } cases[] = {
      // Unreadable numbers of the sysop's settings keep the value held so far.
      {"PiecesPerDay=70\nPiecesPerDay=abc\n", pieces, 70},
      {"PiecesPerDay=abc\n", pieces, 60},
      {"PiecesPerDay=\n", pieces, 60},
      {"PiecesPerDay=12x\n", pieces, 60},
      {"PiecesPerDay=0x10\n", pieces, 60},
      {"PiecesPerDay=1 2\n", pieces, 60},
      {"PiecesPerDay=2147483648\n", pieces, 60},
      {"PiecesPerDay=-2147483648\n", pieces, INT32_MIN},
      {"PiecesPerDay=+45\n", pieces, 45},
      {"PiecesPerDay=-\n", pieces, 60},
      {"PiecesPerDay=0000000000000000000000000099\n", pieces, 99},
      {"MakeupDays=7\nMakeupDays=?\n", [] { return MakeupDays; }, 7},
      {"PlayAheadDay=5\nPlayAheadDay=five\n", [] { return PlayAheadDay; }, 5},
      // Booleans.
      {"SpecialBoards=abc\n", [] { return SpecialBoards; }, 1},
      {"SpecialBoards=0\n", [] { return SpecialBoards; }, 0},
      {"InterBBS=abc\n", [] { return InterBBS; }, 0},
      {"InterBBS=2\n", [] { return InterBBS; }, 1},
      {"LeagueSpecial=x\n", [] { return LeagueSpecial; }, 1},
      {"LeagueGapSpecial=0\n", [] { return LeagueGapSpecial; }, 0},
      // Seeds and the league number come back whole as the file writes them.
      {"BoardSeed=4294967295\n", seed, 4294967295},
      {"BoardSeed=-1\n", seed, 4294967295},
      {"BoardSeed=4294967296\n", seed, 0},
      {"BoardSeed=4294967297\n", seed, 1},
      {"BoardSeed=9223372036854775807\n", seed, 4294967295},
      {"BoardSeed=9223372036854775808\n", seed, 0},
      {"BoardSeed=-9223372036854775808\n", seed, 0},
      {"BoardSeed=99999999999999999999999\n", seed, 0},
      {"BoardSeed=7\nBoardSeed=x\n", seed, 0},
      {"LeagueSeed=3000000000\n", [] { return LeagueSeed; }, 3000000000},
      {"LeagueGapSeed=-2\n", [] { return LeagueGapSeed; }, 4294967294},
      {"LeagueID=5\nLeagueID=\n", [] { return LeagueID; }, 0},
      {"LeagueBBS=65537\n", [] { return LeagueBBS; }, 1},
      {"LeagueBBS=-1\n", [] { return LeagueBBS; }, 65535},
      // League values that cannot be read take their own defaults.
      {"LeaguePieces=100\nLeaguePieces=x\n", [] { return LeaguePieces; }, 60},
      {"LeagueGapPieces=x\n", [] { return LeagueGapPieces; }, 60},
      {"LeagueMakeup=5\nLeagueMakeup=x\n", [] { return LeagueMakeup; }, 30},
      {"LeagueAhead=5\nLeagueAhead=x\n", [] { return LeagueAhead; }, 22},
      {"LeagueFrom=20260101\nLeagueFrom=x\n", [] { return LeagueFrom; }, 0},
      {"LeagueGapFrom=-5\n", [] { return LeagueGapFrom; }, -5},
      {"StartDate=20260231\n", [] { return StartDate; }, 20260231},
  };
  for (const auto& c : cases) {
    InitConfig();
    HomeDir = dir.Dir();
    ReadIni(c.file);
    EXPECT_EQ(c.get(), c.expected) << c.file;
  }
}

TEST_F(ConfigTest, BBSNameIsCutTo30AndWrittenCut) {
  ReadIni(std::string("BBSName=") + std::string(10, 'x') + std::string(30, 'y') + "\n");
  EXPECT_EQ(BBSName, std::string(10, 'x') + std::string(20, 'y'));
  ASSERT_TRUE(WriteConfig());
  EXPECT_NE(Ini().find("BBSName=" + BBSName + LineBreak()), std::string::npos);
}

TEST_F(ConfigTest, HostileFilesReadTheirGoodLines) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += char(i);
  const std::string hugeLine = "BBSName=" + std::string(1 << 20, 'Q');
  std::string withNul = "LeagueName=a";
  withNul += '\0';
  withNul += "b\n";
  ReadIni("\xEF\xBB\xBFjunk line\n" + binary + "\n=\n==\n\r\n\r\r\n" + hugeLine + "\r\n" +
          withNul + "PiecesPerDay=\x01" "88\x7F\n" + "MakeupDays=12\rPlayAheadDay=3\r\n" +
          "SpecialBoards=0");
  EXPECT_EQ(BBSName, std::string(30, 'Q'));
  EXPECT_EQ(LeagueName, std::string("a\0b", 3));
  EXPECT_EQ(PiecesPerDay, 60);  // byte 127 is not trimmed, so "88\x7F" is no number
  EXPECT_EQ(MakeupDays, 12);
  EXPECT_EQ(PlayAheadDay, 3);
  EXPECT_FALSE(SpecialBoards);
}

TEST_F(ConfigTest, FirstRunWritesTheTemplate) {
  Load();
  EXPECT_EQ(HomeDir, dir.Dir());
  EXPECT_EQ(StartDate, 20260310);
  EXPECT_GE(BoardSeed, 1u);
  EXPECT_LE(BoardSeed, 2147483647u);
  EXPECT_EQ(EffectiveMakeupDays, 30);
  EXPECT_EQ(EffectivePlayAheadDay, 22);
  std::string expected = Replace(FirstRunIni, "<seed>", std::to_string(BoardSeed));
  expected = Replace(expected, "<start>", "20260310");
  EXPECT_EQ(Ini(), Native(expected));
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_FALSE(FileExists(dir.Path("vexil.ini.new")));
#ifndef _WIN32
  // The file will hold the league credential.
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(dir.Path("vexil.ini")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // The second start finds everything in place and leaves the file alone.
  const uint32_t seed = BoardSeed;
  InitConfig();
  clock.Advance(3 * MsPerDay);
  EXPECT_FALSE(LoadRewrites());
  EXPECT_EQ(BoardSeed, seed);
  EXPECT_EQ(StartDate, 20260310);
}

#ifndef _WIN32
TEST_F(ConfigTest, RewriteKeepsTheSysopsFileMode) {
  namespace fs = std::filesystem;
  WriteIni("PiecesPerDay=70\nBoardSeed=5\n");
  fs::permissions(dir.Path("vexil.ini"), fs::perms(0644));
  EXPECT_TRUE(LoadRewrites());
  EXPECT_EQ(fs::status(dir.Path("vexil.ini")).permissions() & fs::perms::all, fs::perms(0644));
}
#endif

TEST_F(ConfigTest, LeagueBlock) {
  LeagueName = "Gem League";
  LeagueID = 4000000000u;
  LeagueKey = "k=ey";
  LeagueBBS = 65535;
  LeagueFrom = 20260201;
  LeagueSeed = 4294967295u;
  LeaguePieces = 80;
  LeagueSpecial = false;
  LeagueMakeup = -4;
  LeagueAhead = 500;
  const std::vector<std::string> head = {
      "",
      "; Written by the door when it joined.  DO NOT EDIT - these decide which",
      "; boards your callers get and prove to the server who you are.  Back up",
      "; LeagueKey: without it the server will not accept your BBS name again.",
      "LeagueName=Gem League",
      "LeagueID=4000000000",
      "LeagueKey=k=ey",
      "LeagueBBS=65535",
      "LeagueFrom=20260201"};
  const std::vector<std::string> gap = {"LeagueGapFrom=20250101", "LeagueGapSeed=3000000000",
                                        "LeagueGapPieces=20", "LeagueGapSpecial=0"};
  const std::vector<std::string> tail = {"LeagueSeed=4294967295", "LeaguePieces=80",
                                         "LeagueSpecial=0", "LeagueMakeup=-4", "LeagueAhead=500"};
  for (bool withGap : {false, true}) {
    LeagueGapFrom = withGap ? 20250101 : 0;
    LeagueGapSeed = 3000000000u;
    LeagueGapPieces = 20;
    LeagueGapSpecial = false;
    ASSERT_TRUE(WriteConfig());
    const std::string text = Ini();
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> expected = head;
    if (withGap) expected.insert(expected.end(), gap.begin(), gap.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_EQ(lines.size(), 45 + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 45, lines.end()), expected);
    EXPECT_EQ(text.substr(text.size() - std::strlen(LineBreak())), LineBreak());
  }
}

TEST_F(ConfigTest, WrittenValuesReadBackAsHeld) {
  PiecesPerDay = -7;
  MakeupDays = 2147483647;
  PlayAheadDay = -2147483647 - 1;
  SpecialBoards = false;
  BoardSeed = 4294967295u;
  StartDate = 20991231;
  InterBBS = true;
  LeagueServer = "league.example.org:2323";
  BBSName = "The \xB0\xB1\xB2 BBS";
  LeagueName = "L";
  LeagueID = 2147483648u;
  LeagueKey = "0123456789abcdef";
  LeagueBBS = 12;
  LeagueFrom = 20260101;
  LeagueGapFrom = 20250601;
  LeagueGapSeed = 1;
  LeagueGapPieces = 500;
  LeagueGapSpecial = false;
  LeagueSeed = 2;
  LeaguePieces = 21;
  LeagueSpecial = false;
  LeagueMakeup = 0;
  LeagueAhead = 31;
  ASSERT_TRUE(WriteConfig());
  const std::string first = Ini();
  InitConfig();
  HomeDir = dir.Dir();
  ReadConfig();
  EXPECT_EQ(PiecesPerDay, -7);
  EXPECT_EQ(PlayAheadDay, -2147483647 - 1);
  EXPECT_EQ(BoardSeed, 4294967295u);
  EXPECT_EQ(LeagueID, 2147483648u);
  EXPECT_EQ(BBSName, "The \xB0\xB1\xB2 BBS");
  ASSERT_TRUE(WriteConfig());
  EXPECT_EQ(Ini(), first);
}

TEST_F(ConfigTest, LineBreaksInATextValueCannotAddKeys) {
  LeagueID = 1;
  LeagueSeed = 1;
  LeagueFrom = 20260101;
  LeagueName = "Evil\r\nBoardSeed=5\nStartDate=19900101";
  BoardSeed = 77;
  StartDate = 20260101;
  ASSERT_TRUE(WriteConfig());
  InitConfig();
  HomeDir = dir.Dir();
  ReadConfig();
  EXPECT_EQ(BoardSeed, 77u);
  EXPECT_EQ(StartDate, 20260101);
  EXPECT_EQ(LeagueName, "EvilBoardSeed=5StartDate=19900101");
}

TEST_F(ConfigTest, StartUpRewritesOnlyWhenNeeded) {
  const std::string complete = CompleteIni;
  struct {
    std::string file;
    bool rewritten;
    std::function<void()> check;
  } cases[] = {
      // Clamped in memory, kept in the file as the sysop wrote it.
      {complete + "PiecesPerDay=10\nMakeupDays=999\nPlayAheadDay=40\n", false,
       [] {
         EXPECT_EQ(PiecesPerDay, 20);
         EXPECT_EQ(MakeupDays, 366);
         EXPECT_EQ(PlayAheadDay, 31);
       }},
      {complete + "PiecesPerDay=9999\nPlayAheadDay=-1\n", false,
       [] {
         EXPECT_EQ(PiecesPerDay, 500);
         EXPECT_EQ(PlayAheadDay, 0);
       }},
      // An older layout: every key is written, the values stay.
      {Replace(complete, "PlayAheadDay=22\n", "") + "MakeupDays=5\n", true,
       [this] {
         EXPECT_EQ(MakeupDays, 5);
         EXPECT_EQ(BoardSeed, 12345u);
         EXPECT_NE(Ini().find("MakeupDays=5"), std::string::npos);
         EXPECT_NE(Ini().find("PlayAheadDay=22"), std::string::npos);
       }},
      {Replace(complete, "InterBBS=0\n", ""), true, [] { EXPECT_FALSE(InterBBS); }},
      {complete + "InterBBS=2\nPlayAheadDay\n", false, [] { EXPECT_TRUE(InterBBS); }},
      // (A file without a seed is refused: AFileWithoutASeedIsRefusedAndKept.)
      {complete + "BoardSeed=4294967295\n", false, [] { EXPECT_EQ(BoardSeed, 4294967295u); }},
      {complete + "BoardSeed=1559238052 ; my seed\n", false,
       [] { EXPECT_EQ(BoardSeed, 1559238052u); }},
      // The start date.
      {complete + "StartDate=20260231\n", true,
       [this] {
         EXPECT_EQ(StartDate, 20260310);
         EXPECT_NE(Ini().find("StartDate=20260310"), std::string::npos);
       }},
      {Replace(complete, "StartDate=20260101\n", ""), true, [] { EXPECT_EQ(StartDate, 20260310); }},
      {complete + "StartDate=20270101\n", false, [] { EXPECT_EQ(StartDate, 20270101); }},
      {complete + "StartDate=29991231\n", false, [] { EXPECT_EQ(StartDate, 29991231); }},
      {complete + "StartDate=30000101\n", true, [] { EXPECT_EQ(StartDate, 20260310); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    InitConfig();
    WriteIni(c.file);
    EXPECT_EQ(LoadRewrites(), c.rewritten);
    c.check();
    if (c.rewritten) {
      EXPECT_EQ(Lines(Ini()).size(), 45u);
    }
  }
}

// The seed decides every board of the BBS and which boards its stored scores belong to: only a
// new BBS (no vexil.ini, or an empty one) gets one drawn.
TEST_F(ConfigTest, AFileWithoutASeedIsRefusedAndKept) {
  const std::string complete = CompleteIni;
  const struct {
    std::string file;
    const char* problem;
  } cases[] = {
      {Replace(complete, "BoardSeed=12345\n", ""), "vexil.ini has no BoardSeed line"},
      {complete + "BoardSeed=0\n", "vexil.ini line 10: BoardSeed=0 is not a board seed"},
      {complete + "BoardSeed=lucky\n", "vexil.ini line 10: BoardSeed=lucky is not a board seed"},
      {complete + "BoardSeed=4294967296\n", "line 10: BoardSeed=4294967296 is not a board seed"},
      {Replace(complete, "BoardSeed=12345", "BoardSeed=12345x"),
       "line 5: BoardSeed=12345x is not a board seed"},
      {"PiecesPerDay=70\n", "vexil.ini has no BoardSeed line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectRefused(c.file, c.problem);
    EXPECT_EQ(BoardSeed, 0u);
  }
  // An empty file is a new BBS's; so is one of blanks and line breaks alone, or of the
  // end-of-file mark a DOS editor leaves.
  for (const char* empty : {"", "\r\n \t\n", "\x1A"}) {
    InitConfig();
    WriteIni(empty);
    Load();
    EXPECT_NE(BoardSeed, 0u);
    EXPECT_EQ(Lines(Ini()).size(), 45u);
  }
}

// Only a file with nothing in it but blanks and line breaks is a new BBS's. Other control bytes
// are damage (zero bytes are what a power loss leaves of a file): the file is refused as damaged
// and left as it is, and no seed is drawn, as a new one would change every board.
TEST_F(ConfigTest, ADamagedFileIsRefusedNotTakenForANewOne) {
  const std::string complete = CompleteIni;
  const struct {
    std::string file;
    const char* says;
  } damaged[] = {
      {std::string(4096, '\0'), "vexil.ini is damaged: line 1 holds the control byte 0, "},
      {std::string(100, '\0') + "\n", "vexil.ini is damaged: line 1 holds the control byte 0, "},
      {complete + std::string(512, '\0'), "vexil.ini is damaged: line 10 holds the control byte 0"},
      {"PiecesPerDay=60\r\nMakeupDays=30\r\n\x01\r\n" + complete,
       "vexil.ini is damaged: line 3 holds the control byte 1, "},
      {"\x1B[0m" + complete, "vexil.ini is damaged: line 1 holds the control byte 27, "},
      {complete + "\x1A" + "BoardSeed=7\n", "vexil.ini is damaged: line 10 holds the control byte 26"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.says);
    ExpectRefused(c.file, dir.Path(c.says));
  }
  // (A truly empty file stays a new BBS's: AFileWithoutASeedIsRefusedAndKept.) The end-of-file
  // mark of a DOS editor after the last line is no damage either.
  InitConfig();
  WriteIni(complete + "\x1A\x1A");
  EXPECT_FALSE(LoadRewrites());
  EXPECT_EQ(BoardSeed, 12345u);
}

// A file saved in an encoding the reader does not take is refused, and the reason names it (the
// BoardSeed line is there, only not readable as such).
TEST_F(ConfigTest, AFileInAnotherEncodingIsRefusedByName) {
  const std::string text = CompleteIni;
  auto wide = [&](size_t width, bool little) {
    std::string out;
    for (char c : text) {
      std::string unit(width, '\0');
      unit[little ? 0 : width - 1] = c;
      out += unit;
    }
    return out;
  };
  const struct {
    std::string file;
    const char* encoding;
  } cases[] = {
      {wide(2, true), "UTF-16 without a byte-order mark"},
      {wide(2, false), "UTF-16 without a byte-order mark"},
      {wide(4, true), "UTF-32 without a byte-order mark"},
      {wide(4, false), "UTF-32 without a byte-order mark"},
      {std::string("\xFF\xFE\0\0", 4) + wide(4, true), "UTF-32"},
      {std::string("\0\0\xFE\xFF", 4) + wide(4, false), "UTF-32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    ExpectRefused(c.file, dir.Path("vexil.ini") + " is saved as " + c.encoding +
                              " text, which the door does not read: save it as plain text (ANSI "
                              "or UTF-8)");
    EXPECT_EQ(BoardSeed, 0u);
  }
}

// A file far larger than any configuration is not read into memory (under the data lock, with
// every node waiting): it is refused, and left as it is.
TEST_F(ConfigTest, AnOversizedFileIsRefusedUnread) {
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.ini"), omCreate));
    ASSERT_TRUE(file.WriteAt(0, CompleteIni, int64_t(std::strlen(CompleteIni))));
    ASSERT_TRUE(file.Truncate(int64_t(64) << 20));
  }
  std::string failure;
  EXPECT_FALSE(LoadConfig(failure));
  EXPECT_EQ(failure, dir.Path("vexil.ini") + " cannot be read (larger than 4194304 bytes)");
  EXPECT_EQ(FileSize(dir.Path("vexil.ini")), int64_t(64) << 20);
  EXPECT_EQ(BoardSeed, 0u);
}

// A key that decides the boards with a value the door cannot read: no board is dealt from a
// guess, the line is named, and the file stays as the sysop wrote it.
TEST_F(ConfigTest, AnUnreadableValueThatDecidesTheBoardsStopsTheStart) {
  const std::string complete = CompleteIni;
  const std::string league =
      "InterBBS=1\nLeagueServer=h\nBBSName=b\nLeagueID=9\nLeagueBBS=3\nLeagueFrom=20260101\n"
      "LeagueSeed=5\n";
  const struct {
    std::string file;
    const char* says;
  } cases[] = {
      {complete + "PiecesPerDay=100 # a hundred\n", "line 9: PiecesPerDay=100 # a hundred cannot"},
      {complete + "SpecialBoards=no\n", "line 9: SpecialBoards=no cannot"},
      {complete + "PiecesPerDay=70\npiecesperday = lots\n", "line 10: piecesperday = lots cannot"},
      {complete + league + "LeagueSeed=five\n", "line 16: LeagueSeed=five cannot"},
      {complete + league + "LeaguePieces=\n", "line 16: LeaguePieces= cannot"},
      {complete + league + "LeagueGapFrom=2025-01-01\n", "line 16: LeagueGapFrom=2025-01-01 cannot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Without PlayAheadDay the start-up would rewrite the file.
    ExpectRefused(Replace(c.file, "PlayAheadDay=22\n", ""),
                  dir.Path("vexil.ini ") + c.says +
                      " be read (a whole number is wanted), and it decides the boards");
  }
  // A later line of the key that can be read is the one in force.
  InitConfig();
  WriteIni(complete + "PiecesPerDay=lots\nPiecesPerDay=70\n");
  EXPECT_FALSE(LoadRewrites());
  EXPECT_EQ(PiecesPerDay, 70);
}

// Any rewrite (at start-up, or when the league sends new values) keeps the line of a value the
// door could not read as the sysop wrote it, instead of the value it went on with.
TEST_F(ConfigTest, ARewriteKeepsTheLinesItCouldNotRead) {
  InitConfig();
  WriteIni(Replace(CompleteIni, "PlayAheadDay=22\n", "") +
           "  makeupdays = two weeks\nInterBBS=yes\nLeagueID=9\nLeagueBBS=3\n"
           "LeagueFrom=20260101\nLeagueSeed=5\nLeagueMakeup=x\nLeagueAhead=7\n");
  Load();
  EXPECT_EQ(MakeupDays, 30);
  EXPECT_FALSE(InterBBS);
  const std::vector<std::string> lines = Lines(Ini());
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("makeupdays = two weeks"));
  EXPECT_TRUE(has("InterBBS=yes"));
  EXPECT_TRUE(has("LeagueMakeup=x"));
  EXPECT_TRUE(has("PlayAheadDay=22"));
  EXPECT_FALSE(has("MakeupDays=30"));
  // The next start reads the same and rewrites nothing.
  InitConfig();
  EXPECT_FALSE(LoadRewrites());
  EXPECT_EQ(ConfigNotes.size(), 3u);
  // A value the door sets itself afterwards is written as it is held.
  LeagueMakeup = 12;
  ASSERT_TRUE(WriteConfig());
  const std::vector<std::string> after = Lines(Ini());
  EXPECT_NE(std::find(after.begin(), after.end(), "LeagueMakeup=12"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "makeupdays = two weeks"), after.end());
}

// A Windows editor's "Unicode" (UTF-16 with its mark) or UTF-8 with a mark: read as written, and
// a file holding every key is left as it is.
TEST_F(ConfigTest, UnicodeFilesAreRead) {
  const std::string text =
      std::string(CompleteIni) + "InterBBS=1\nLeagueServer=h\nBBSName=Caf\xC3\xA9\nLeagueID=9\n"
      "LeagueKey=K3y\nLeagueBBS=3\nLeagueFrom=20260101\nLeagueSeed=5\n";
  auto utf16 = [&](bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (size_t i = 0; i < text.size(); ++i) {
      uint16_t unit = uint8_t(text[i]);
      if (text.compare(i, 2, "\xC3\xA9") == 0) {
        unit = 0xE9;
        ++i;
      }
      const char high = char(unit >> 8), low = char(unit & 0xFF);
      out += little ? low : high;
      out += little ? high : low;
    }
    return out;
  };
  for (const std::string& file : {utf16(true), utf16(false), "\xEF\xBB\xBF" + text}) {
    InitConfig();
    WriteIni(file);
    EXPECT_FALSE(LoadRewrites());
    EXPECT_EQ(BoardSeed, 12345u);
    EXPECT_EQ(LeagueKey, "K3y");
    EXPECT_EQ(BBSName, "Caf\xC3\xA9");
    EXPECT_TRUE(LeagueJoined());
    EXPECT_EQ(ConfigNotes, std::vector<std::string>{});
  }
}

// What the program does not take as written is said, key by key, for the sysop's console.
TEST_F(ConfigTest, ValuesNotTakenAsWrittenAreNoted) {
  const std::string complete = CompleteIni;
  const struct {
    std::string extra;
    std::vector<std::string> notes;
    std::function<void()> check;
  } cases[] = {
      {"PiecesPerDay=9999\n",
       {"vexil.ini: PiecesPerDay=9999 is out of range (20 to 500); 500 is used"},
       [] { EXPECT_EQ(PiecesPerDay, 500); }},
      {"MakeupDays=-1\nPlayAheadDay=32\n",
       {"vexil.ini: MakeupDays=-1 is out of range (0 to 366); 0 is used",
        "vexil.ini: PlayAheadDay=32 is out of range (0 to 31); 31 is used"},
       [] { EXPECT_EQ(EffectivePlayAheadDay, 31); }},
      {"MakeupDays=14\nMakeupDays=two weeks\n",
       {"vexil.ini line 11: MakeupDays=two weeks cannot be read; 14 is used"},
       [] { EXPECT_EQ(MakeupDays, 14); }},
      {"InterBBS=yes\n", {"vexil.ini line 10: InterBBS=yes cannot be read; 0 is used"},
       [] { EXPECT_FALSE(InterBBS); }},
      {"MakeupDays=7 ; a week\n", {}, [] { EXPECT_EQ(MakeupDays, 7); }},
      {"StartDate=20260231\n",
       {"vexil.ini: StartDate=20260231 is not a date; 20260310 is used"},
       [] { EXPECT_EQ(StartDate, 20260310); }},
      {"StartDate=soon\n",
       {"vexil.ini line 10: StartDate=soon cannot be read; the first day of play is filled in"},
       [] { EXPECT_EQ(StartDate, 20260310); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    InitConfig();
    WriteIni(complete + c.extra);
    Load();
    EXPECT_EQ(ConfigNotes, c.notes);
    c.check();
  }
}

// A pipe under the file's name is refused at once, before the data lock: the open never waits on
// it, and no other node waits on the lock.
#ifndef _WIN32
TEST_F(ConfigTest, APipeForAFileIsRefusedAtOnce) {
  const std::string path = dir.Path("vexil.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  auto load = std::async(std::launch::async, [] {
    std::string failure;
    const bool loaded = LoadConfig(failure);
    return std::make_pair(loaded, failure);
  });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int release = open(path.c_str(), O_RDWR | O_NONBLOCK);
    load.wait();
    if (release >= 0) close(release);
    FAIL() << "the load waited on the pipe";
  }
  const auto [loaded, failure] = load.get();
  EXPECT_FALSE(loaded);
  EXPECT_NE(failure.find("vexil.ini cannot be read (not a regular file)"), std::string::npos)
      << failure;
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_EQ(EntryKind(path), pkOther);
}
#endif

#ifndef _WIN32
// A read-only install is a matter of permission bits here; a Windows one is one of access lists.
// A data directory this process cannot write is told to the sysop, each thing with its reason.
TEST_F(ConfigTest, WhatCannotBeWrittenIsFound) {
  EXPECT_EQ(DataWriteProblems(), std::vector<std::string>{});
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), std::string(64, '\0')));
  WriteIni(CompleteIni);
  TReadOnlyScope readOnly(dir.Dir());
  if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
  const std::vector<std::string> problems = DataWriteProblems();
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "no file can be made in " + dir.Dir() + " (Permission denied)");
  EXPECT_EQ(problems[1], dir.Path("vexil.ini") + " cannot be written (Permission denied)");
  EXPECT_EQ(problems[2], dir.Path("vexil.dat") + " cannot be written (Permission denied)");
  // The configuration itself still loads.
  Load();
  EXPECT_EQ(BoardSeed, 12345u);
}
// A first run in a data directory the door's user cannot write: the reason named is the
// directory's, not the data lock that could not be made there.
TEST_F(ConfigTest, AFirstRunWhereNothingCanBeMadeNamesTheDirectory) {
  TReadOnlyScope readOnly(dir.Dir());
  if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
  std::string failure;
  EXPECT_FALSE(LoadConfig(failure));
  EXPECT_EQ(failure, dir.Path("vexil.ini") + " was not created: no file can be made in " +
                         dir.Dir() + " (Permission denied)");
  EXPECT_EQ(clock.Slept(), 0);
  EXPECT_EQ(BoardSeed, 0u);
}
#endif

TEST_F(ConfigTest, FirstRunStartsAtTheEarliestScore) {
  auto rec = [](uint8_t mark, const char* name, int32_t date) {
    TPlayRec r{};
    r.Mark = mark;
    r.SetName(name);
    r.SetBoardDate(date);
    r.SetPlayedDate(date);
    return r;
  };
  struct {
    std::vector<TPlayRec> recs;
    int32_t start;
  } cases[] = {
      {{rec(0xD6, "ann", 20260301), rec(0xD6, "bob", 20260215), rec(0xD6, "cy", 20260305)},
       20260215},
      // Empty slots, nameless records and damaged dates do not count.
      {{rec(0xD6, "ann", 20260301), rec(0x00, "old", 20200101), rec(0xD6, "", 20200102),
        rec(0xD6, "bad", 20251340), rec(0xD6, "neg", -5)},
       20260301},
      // Scores played ahead never move the start date past today.
      {{rec(0xD6, "ann", 20260320)}, 20260310},
      {{}, 20260310},
  };
  for (const auto& c : cases) {
    InitConfig();
    DeleteFileAt(dir.Path("vexil.ini"));
    std::string data(reinterpret_cast<const char*>(c.recs.data()), c.recs.size() * 64);
    ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), data));
    Load();
    EXPECT_EQ(StartDate, c.start);
    EXPECT_NE(Ini().find("StartDate=" + std::to_string(c.start)), std::string::npos);
  }
}

// Every other node waits while the start-up holds the data lock: with the start date set, no
// scores are loaded under it, neither this BBS's nor the league's.
TEST_F(ConfigTest, StartUpLoadsNoScoresUnderTheLock) {
  JoinTestLeague({.bbs = 3, .seed = 11, .from = 20260101, .server = "league.example.org",
                  .bbsName = "Test BBS"});
  BoardSeed = 12345;
  StartDate = 20260101;
  {
    TDataLock lock;
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(WriteConfig());
  }
  const TPlayRec rec = PlayRec({.name = "ann", .date = 20260301});
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), std::string(reinterpret_cast<const char*>(&rec), 64)));
  InitConfig();
  int32_t leagueLoads = 0;
  OnLoadLeagueRecs = [&] {
    ++leagueLoads;
    return true;
  };
  Load();
  EXPECT_TRUE(LeagueJoined());
  EXPECT_EQ(StartDate, 20260101);
  EXPECT_EQ(leagueLoads, 0);
  EXPECT_EQ(LocalCount, 0);
  OnLoadLeagueRecs = nullptr;
}

TEST_F(ConfigTest, LeagueValuesThatFailTheChecksAreDropped) {
  const std::string league =
      "InterBBS=1\nLeagueServer=h\nBBSName=b\nLeagueName=N\nLeagueID=9\nLeagueKey=K\n"
      "LeagueBBS=3\nLeagueFrom=20260101\nLeagueSeed=5\nBoardSeed=12345\n";
  struct {
    std::string extra;
    bool joined;
    bool gap;
  } cases[] = {
      {"", true, false},
      {"LeagueSeed=0\n", false, false},
      {"LeagueFrom=0\n", false, false},
      {"LeagueFrom=20261301\n", false, false},
      {"LeagueID=0\n", false, false},
      {"LeagueGapFrom=20250101\nLeagueGapSeed=8\n", true, true},
      {"LeagueGapFrom=20250101\nLeagueGapSeed=0\n", true, false},
      {"LeagueGapFrom=20250100\nLeagueGapSeed=8\n", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    InitConfig();
    // Without the PlayAheadDay key the file is rewritten and shows what survived.
    WriteIni(league + c.extra + "LeaguePieces=5000\nLeagueGapPieces=1\n");
    Load();
    EXPECT_EQ(LeagueJoined(), c.joined);
    EXPECT_EQ(LeagueBBS, c.joined ? 3 : 0);
    EXPECT_EQ(LeaguePieces, 500);
    EXPECT_EQ(LeagueGapPieces, 20);
    const std::string ini = Ini();
    EXPECT_EQ(ini.find("LeagueKey=K") != std::string::npos, c.joined);
    EXPECT_EQ(ini.find("LeagueName=") != std::string::npos, c.joined);
    EXPECT_EQ(ini.find("LeagueGapSeed=") != std::string::npos, c.gap);
    EXPECT_EQ(LeagueGapFrom != 0, c.gap);
  }
}

TEST_F(ConfigTest, RulesInForce) {
  struct {
    bool interBBS;
    uint32_t leagueID;
    int32_t makeup, ahead, leagueMakeup, leagueAhead;
    int32_t effectiveMakeup, effectiveAhead;
  } cases[] = {
      {true, 7, 10, 5, 500, -3, 366, 0},
      {false, 7, 10, 5, 500, -3, 10, 5},
      {true, 0, 10, 5, 500, -3, 10, 5},
      {true, 7, 0, 0, 0, 1, 0, 1},
      {false, 0, -1, 32, 3, 3, 0, 31},
  };
  for (const auto& c : cases) {
    InterBBS = c.interBBS;
    LeagueID = c.leagueID;
    MakeupDays = c.makeup;
    PlayAheadDay = c.ahead;
    LeagueMakeup = c.leagueMakeup;
    LeagueAhead = c.leagueAhead;
    UpdateEffectiveRules();
    EXPECT_EQ(EffectiveMakeupDays, c.effectiveMakeup);
    EXPECT_EQ(EffectivePlayAheadDay, c.effectiveAhead);
    EXPECT_EQ(LeagueMakeup, c.leagueMakeup);
    EXPECT_EQ(LeagueAhead, c.leagueAhead);
  }
  // At start-up the league's own values stay as the server sent them.
  InitConfig();
  WriteIni(std::string(CompleteIni) +
           "InterBBS=1\nLeagueID=9\nLeagueBBS=1\nLeagueFrom=20260101\nLeagueSeed=5\n"
           "LeagueMakeup=500\nLeagueAhead=-3\nStartDate=1\n");
  Load();
  EXPECT_EQ(EffectiveMakeupDays, 366);
  EXPECT_EQ(EffectivePlayAheadDay, 0);
  EXPECT_NE(Ini().find("LeagueMakeup=500"), std::string::npos);
  EXPECT_NE(Ini().find("LeagueAhead=-3"), std::string::npos);
}

TEST_F(ConfigTest, LeagueConfiguredAndJoined) {
  struct {
    bool interBBS;
    const char* server;
    const char* name;
    uint32_t id;
    uint16_t bbs;
    bool configured, joined;
  } cases[] = {
      {true, "host", "BBS", 1, 1, true, true},
      {false, "host", "BBS", 1, 1, false, false},
      {true, " \t\x01", "BBS", 1, 1, false, false},
      {true, "host", "  \x1F ", 1, 1, false, false},
      {true, "host", "BBS", 0, 1, true, false},
      {true, "host", "BBS", 1, 0, true, false},
  };
  for (const auto& c : cases) {
    InterBBS = c.interBBS;
    LeagueServer = c.server;
    BBSName = c.name;
    LeagueID = c.id;
    LeagueBBS = c.bbs;
    EXPECT_EQ(LeagueConfigured(), c.configured) << c.server << "/" << c.name;
    EXPECT_EQ(LeagueJoined(), c.joined) << c.server << "/" << c.name;
  }
  EXPECT_TRUE(LeagueSupported());
}

TEST_F(ConfigTest, NewBoardSeedStaysInRange) {
  for (int i = 0; i < 2000; ++i) {
    const uint32_t seed = NewBoardSeed();
    ASSERT_GE(seed, 1u);
    ASSERT_LE(seed, 2147483647u);
    clock.Advance(7);
  }
}

TEST_F(ConfigTest, StaleLockDelaysTheLoadAndIsCleared) {
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  Load();
  EXPECT_EQ(clock.Slept(), 3000);
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_TRUE(FileExists(dir.Path("vexil.ini")));
}

TEST_F(ConfigTest, AConfigurationThatCannotBeReadStopsTheStart) {
  // Each case leaves vexil.ini where it was and draws no board seed into use.
  struct {
    const char* what;
    std::function<bool()> make;  // false: the case cannot be made here
    const char* says;
  } cases[] = {
      {"a directory", [&] { return MakeDir(dir.Path("vexil.ini")); }, " cannot be read ("},
#ifndef _WIN32
      {"a file the door's user may not read",
       [&] {
         WriteIni(CompleteIni);
         chmod(dir.Path("vexil.ini").c_str(), 0);
         std::string probe;
         return !ReadWholeFile(dir.Path("vexil.ini"), probe);
       },
       " cannot be read ("},
      {"a link into a directory that is not there",
       [&] {
         std::filesystem::create_symlink("missing/vexil.ini", dir.Path("vexil.ini"));
         return true;
       },
       " cannot be created ("},
#endif
  };
  // Root reads a file whatever its mode: for this test the door's user is an ordinary one.
  TPermissionsHold hold;
  std::string untested;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InitConfig();
    RemoveTree(dir.Path("vexil.ini"));
    if (!c.make()) {
      untested += std::string(untested.empty() ? "" : ", ") + c.what;
      continue;
    }
    const TPathKind kind = EntryKind(dir.Path("vexil.ini"));
    std::string failure;
    EXPECT_FALSE(LoadConfig(failure));
    EXPECT_EQ(failure.find(dir.Path("vexil.ini") + c.says), 0u) << failure;
    EXPECT_EQ(failure.back(), ')');
    EXPECT_EQ(BoardSeed, 0u);
    EXPECT_EQ(EntryKind(dir.Path("vexil.ini")), kind);
    EXPECT_EQ(EntryKind(dir.Path("vexil.lck")), pkNone);
    std::vector<std::string> names;
    ListDir(dir.Dir(), names);
    EXPECT_EQ(names, std::vector<std::string>{"vexil.ini"});
  }
  if (!untested.empty()) GTEST_SKIP() << "cannot be made here: " << untested;
}

TEST_F(ConfigTest, WithoutTheLockNothingIsWritten) {
  // A data directory where nothing can be made, not even the lock: a first run cannot be saved.
  SetProgramDir(dir.Path("missing"));
  // The system's own words for a directory that is not there, as the lock's creation meets them.
  EXPECT_FALSE(MakeDir(dir.Path("missing") + PathSeparator() + "vexil.lck"));
  const std::string noDir = FileErrorText();
  std::string failure;
  EXPECT_FALSE(LoadConfig(failure));
  EXPECT_EQ(failure, dir.Path("missing") + PathSeparator() + "vexil.ini was not created: " +
                         "no file can be made in " + dir.Path("missing") + PathSeparator() +
                         " (" + noDir + ")");
  EXPECT_EQ(BoardSeed, 0u);
  EXPECT_EQ(clock.Slept(), 3000);

  // A lock that another machine's node never lets go of: a complete file is simply read, one
  // that needs a rewrite is left alone.
  SetProgramDir(dir.Dir());
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.lck") + PathSeparator() + "owner.1",
                          "pid=1\nhost=" + HostName() + "-elsewhere\nstart=1\ntake=1\n"));
  WriteIni(CompleteIni);
  InitConfig();
  EXPECT_TRUE(LoadConfig(failure)) << failure;
  EXPECT_EQ(BoardSeed, 12345u);
  const std::string older = Replace(CompleteIni, "PlayAheadDay=22\n", "");
  WriteIni(older);
  InitConfig();
  EXPECT_FALSE(LoadConfig(failure));
  EXPECT_EQ(failure, dir.Path("vexil.ini") + " was not rewritten: the data lock " +
                         dir.Path("vexil.lck") + " could not be taken");
  EXPECT_EQ(BoardSeed, 12345u);  // the sysop's own, read from the file
  EXPECT_EQ(Ini(), older);
}

#ifndef _WIN32
TEST_F(ConfigTest, ARewriteThatFailsIsReported) {
  // Through a link into a directory that takes no new file: read, but not rewritten.
  ASSERT_TRUE(MakeDir(dir.Path("ro")));
  const std::string older = Replace(CompleteIni, "PlayAheadDay=22\n", "");
  ASSERT_TRUE(ReplaceFile(dir.Path("ro/vexil.ini"), older));
  std::filesystem::create_symlink("ro/vexil.ini", dir.Path("vexil.ini"));
  std::string failure;
  {
    TPermissionsHold hold;
    if (!hold.Ok()) GTEST_SKIP() << "root passes over a read-only directory here";
    chmod(dir.Path("ro").c_str(), 0500);
    EXPECT_FALSE(LoadConfig(failure));
    chmod(dir.Path("ro").c_str(), 0700);
  }
  EXPECT_EQ(failure.find(dir.Path("vexil.ini") + " cannot be rewritten ("), 0u) << failure;
  EXPECT_EQ(BoardSeed, 12345u);  // the sysop's own, read from the file
  EXPECT_EQ(Ini(), older);
  EXPECT_EQ(EntryKind(dir.Path("vexil.lck")), pkNone);
}

TEST_F(ConfigTest, ALinkedConfigurationIsRewrittenThroughTheLink) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(MakeDir(dir.Path("etc")));
  const std::string older = Replace(CompleteIni, "PlayAheadDay=22\n", "");
  ASSERT_TRUE(ReplaceFile(dir.Path("etc/vexil.ini"), older));
  fs::create_symlink("etc/vexil.ini", dir.Path("vexil.ini"));
  Load();
  EXPECT_EQ(EntryKind(dir.Path("vexil.ini")), pkOther);
  EXPECT_EQ(fs::read_symlink(dir.Path("vexil.ini")), fs::path("etc/vexil.ini"));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(dir.Path("etc/vexil.ini"), data));
  EXPECT_EQ(Lines(data).size(), 45u);
  EXPECT_NE(data.find("BoardSeed=12345\n"), std::string::npos);
  std::vector<std::string> names;
  ListDir(dir.Path("etc"), names);
  EXPECT_EQ(names, std::vector<std::string>{"vexil.ini"});
  // A first run through a link that names no file yet makes the file where it points.
  fs::remove(dir.Path("etc/vexil.ini"));
  InitConfig();
  Load();
  EXPECT_NE(BoardSeed, 0u);
  ASSERT_TRUE(ReadWholeFile(dir.Path("etc/vexil.ini"), data));
  EXPECT_NE(data.find("BoardSeed=" + std::to_string(BoardSeed) + "\n"), std::string::npos);
  EXPECT_EQ(EntryKind(dir.Path("vexil.ini")), pkOther);
}
#endif

}  // namespace
}  // namespace vexil
