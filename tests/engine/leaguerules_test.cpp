/*
 * Checks how the engine's league rules respond to a server's greeting reply and to its own
 * records, in a temporary data directory and with a fake clock set to noon of day 20260307. Most
 * tests pass a reply through ApplyLeague, then read the league globals and the whole lines written
 * to vexil.ini. Each case relies on ResetState clearing what the previous case left. The later
 * tests set the globals directly. They check which records need uploading, how one upload byte is
 * written back, how BBS names are shown, cut and counted, and when the scoreboard view switches
 * between this BBS's records and the league's.
 */
#include "engine/leaguerules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/permissions.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// Every record gets score 100. Outcome 0 marks an unfinished board, as the NeedsUpload cases show.
// A nonzero played is the day a board dated elsewhere was actually played.
TPlayRec Entry(std::string_view name, int32_t date, uint8_t outcome = 1, int32_t played = 0) {
  return PlayRec(
      {.name = name, .date = date, .score = 100, .played = played, .outcome = outcome});
}

// What the server's greeting reply carries.
struct TLeague {
  // Every default is accepted, so TLeague{} joins league 5, and a designated field changes a
  // single parameter.
  uint32_t id = 5;
  std::string name = "Gem League";
  std::string key = "k3y";
  uint16_t bbs = 3;
  uint32_t seed = 777;
  // Stored clamped: 600 becomes 500 and 5 becomes 20.
  int32_t pieces = 60;
  bool special = true;
  // LeagueMakeup keeps what was sent, while EffectiveMakeupDays is capped at 366; ahead is
  // likewise capped at 31 in EffectivePlayAheadDay.
  int32_t makeup = 10;
  int32_t ahead = 15;
  // The league's first day as yyyymmdd. If it is 0, later than today or not a real date, today is
  // used instead.
  int32_t first = 20260301;
};

// The order must match ApplyLeague's parameters. makeup, ahead and first are all int32_t, so
// swapping them would still compile.
void Apply(const TLeague& l) {
  ApplyLeague(l.id, l.name, l.key, l.bbs, l.seed, l.pieces, l.special, l.makeup, l.ahead,
              l.first);
}

// A configured BBS that has joined nothing, in a data directory of its own; today is
// 2026-03-07 on a fake clock.
class LeagueRulesTest : public ::testing::Test {
protected:
  // The temporary directory serves as both the home and the program directory, so vexil.ini,
  // vexil.dat and vexil.lck all land in it.
  void SetUp() override {
    ResetState();
    HomeDir = dir.Dir();
    SetProgramDir(dir.Dir());
    InterBBS = true;
    LeagueServer = "league.example:3255";
    BBSName = "Ann's Attic";
    StartDate = 20260101;
  }
  void TearDown() override { ResetState(); }

  // Also run from TearDown and between table cases, so name tables and LocalOnly filled by one
  // case cannot leak into the next.
  static void ResetState() {
    StartEngine();
    LeagueBBSNames.clear();
    LeagueBBSHidden.clear();
    LocalOnly = false;
  }

  void WriteScores(const std::vector<TPlayRec>& recs) {
    std::string bytes(recs.size() * sizeof(TPlayRec), '\0');
    // data() of an empty vector may be null, hence the guard. An empty list still leaves a
    // zero-length vexil.dat.
    if (!recs.empty()) std::memcpy(bytes.data(), recs.data(), bytes.size());
    ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), bytes));
  }

  std::string Ini() {
    std::string text;
    ReadWholeFile(dir.Path("vexil.ini"), text);
    return text;
  }
  bool IniHas(const std::string& line) {
    // The leading "\n" lets the first line match, and the trailing LineBreak() forces a whole-line
    // match, so "LeagueID=5" cannot match "LeagueID=50".
    return ("\n" + Ini()).find("\n" + line + LineBreak()) != std::string::npos;
  }
  // Removes vexil.ini so that a later call shows whether it wrote it again.
  void ForgetIni() { DeleteFileAt(dir.Path("vexil.ini")); }

  TTempDir dir;
  // The day number times MsPerDay, plus half a day, is noon, which keeps every case well away from
  // a midnight.
  TFakeClock clock{int64_t(CivilToDayNumber(2026, 3, 7)) * MsPerDay + MsPerDay / 2};
  // Declared after clock, so it is built after the clock it refers to and torn down before it.
  TScopedClock scoped{clock};
};

TEST_F(LeagueRulesTest, BadParametersAreIgnoredWhole) {
  TLeague noId, noSeed, noBBS;
  noId.id = 0;
  noSeed.seed = 0;
  noBBS.bbs = 0;
  // A lock left behind would hold up a writer and be cleared by it; here nobody may touch it.
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  // Each reply lacks a different required value: an id, a seed or a BBS number. Each must leave
  // every global unset and write nothing.
  for (const TLeague& l : {noId, noSeed, noBBS}) {
    Apply(l);
    EXPECT_EQ(LeagueID, 0u);
    EXPECT_EQ(LeagueBBS, 0);
    EXPECT_EQ(LeagueName, "");
    EXPECT_FALSE(FileExists(dir.Path("vexil.ini")));
    EXPECT_TRUE(DirExists(dir.Path("vexil.lck")));
    // With no sleep and the stale lock still present, a rejected reply never waited on the lock or
    // touched it.
    EXPECT_EQ(clock.Slept(), 0);
  }
}

TEST_F(LeagueRulesTest, FirstJoin) {
  struct {
    const char* what;
    std::vector<TPlayRec> recs;
    int32_t first;
    int32_t from;
    int32_t startDate;
  } cases[] = {
      {"no records", {}, 20260301, 20260301, 20260101},
      {"no date from the server", {}, 0, 20260307, 20260101},
      {"a date in the future", {}, 20260310, 20260307, 20260101},
      {"not a date", {}, 20260230, 20260307, 20260101},
      {"before the start date", {}, 20251215, 20251215, 20251215},
      {"records after the date", {Entry("Ann", 20260304), Entry("Bob", 20260302)}, 20260301,
       20260305, 20260101},
      {"a record on the date", {Entry("Ann", 20260301)}, 20260301, 20260302, 20260101},
      {"records before the date", {Entry("Ann", 20260228)}, 20260301, 20260301, 20260101},
      {"a board played ahead", {Entry("Ann", 20260310, 1, 20260305)}, 20260301, 20260311,
       20260101},
  };
  // The expected LeagueFrom is the day after the latest record dated on or after first. For
  // example, records on 20260304 and 20260302 with first 20260301 give 20260305. A first earlier
  // than StartDate moves StartDate back to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    SetUp();
    // Both extra records are dated 20260306 and must be ignored. Otherwise "no records" would
    // yield 20260307 instead of 20260301.
    TPlayRec unnamed = Entry("", 20260306), unused = Entry("Cat", 20260306);
    unused.Mark = 0;
    std::vector<TPlayRec> recs = c.recs;
    recs.push_back(unnamed);
    recs.push_back(unused);
    WriteScores(recs);

    // Only first differs from the defaults, so every other expectation below is the same for all
    // cases.
    Apply(TLeague{.first = c.first});
    EXPECT_EQ(LeagueFrom, c.from);
    EXPECT_EQ(StartDate, c.startDate);
    EXPECT_EQ(LeagueID, 5u);
    EXPECT_EQ(LeagueSeed, 777u);
    EXPECT_EQ(LeagueBBS, 3);
    EXPECT_EQ(LeagueName, "Gem League");
    EXPECT_EQ(LeagueKey, "k3y");
    EXPECT_EQ(EffectiveMakeupDays, 10);
    EXPECT_EQ(EffectivePlayAheadDay, 15);
    EXPECT_EQ(LeagueGapFrom, 0);
    EXPECT_TRUE(IniHas("LeagueID=5"));
    EXPECT_TRUE(IniHas("LeagueFrom=" + std::to_string(c.from)));
    EXPECT_TRUE(IniHas("StartDate=" + std::to_string(c.startDate)));
    EXPECT_TRUE(IniHas("LeagueKey=k3y"));
    // The lock made while writing vexil.ini must be gone afterwards.
    EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  }
}

TEST_F(LeagueRulesTest, SameLeagueMovesItsFirstDateOnlyEarlier) {
  WriteScores({Entry("Ann", 20260210)});
  Apply(TLeague{.first = 20260305});
  ASSERT_EQ(LeagueFrom, 20260305);

  // Sent again as it is: nothing to write.
  ForgetIni();
  // An identical reply changes nothing, so vexil.ini must not come back after ForgetIni.
  Apply(TLeague{.first = 20260305});
  EXPECT_FALSE(FileExists(dir.Path("vexil.ini")));

  // Boards played since under the league do not hold it back; the board of the 10th does.
  WriteScores({Entry("Ann", 20260210), Entry("Ann", 20260305), Entry("Bob", 20260306)});
  // An earlier first can only move LeagueFrom back as far as the day after the latest record
  // before the current 20260305. Here 20260210 stops it at 20260211. The records on 20260305 and
  // 20260306 were played under this league and do not count.
  Apply(TLeague{.first = 20260201});
  EXPECT_EQ(LeagueFrom, 20260211);
  EXPECT_TRUE(IniHas("LeagueFrom=20260211"));

  ForgetIni();
  // Neither earlier, equal nor later first dates move it from 20260211, and none of them rewrites
  // the ini.
  for (int32_t first : {20260101, 20260211, 20260301, 20260320}) {
    Apply(TLeague{.first = first});
    EXPECT_EQ(LeagueFrom, 20260211) << first;
  }
  EXPECT_FALSE(FileExists(dir.Path("vexil.ini")));
  EXPECT_EQ(LeagueGapFrom, 0);
}

TEST_F(LeagueRulesTest, ANewLeagueKeepsTheOldOneAsTheSingleGap) {
  Apply(TLeague{.first = 20260201});  // league A
  ASSERT_EQ(LeagueFrom, 20260201);
  WriteScores({Entry("Ann", 20260303)});
  // A different seed, pieces and special make a new league. LeagueFrom becomes 20260304, the day
  // after the 20260303 record. League A's first day and parameters move into the gap fields.
  Apply(TLeague{.id = 6, .seed = 888, .pieces = 80, .special = false, .first = 20260301});
  EXPECT_EQ(LeagueID, 6u);
  EXPECT_EQ(LeagueSeed, 888u);
  EXPECT_EQ(LeaguePieces, 80);
  EXPECT_FALSE(LeagueSpecial);
  EXPECT_EQ(LeagueFrom, 20260304);
  EXPECT_EQ(LeagueGapFrom, 20260201);
  EXPECT_EQ(LeagueGapSeed, 777u);
  EXPECT_EQ(LeagueGapPieces, 60);
  EXPECT_TRUE(LeagueGapSpecial);
  EXPECT_TRUE(IniHas("LeagueGapFrom=20260201"));

  // League C differs from B only in its special switch; B becomes the gap, A is gone.
  WriteScores({Entry("Ann", 20260303), Entry("Ann", 20260305)});
  // Same id as B, yet the changed special switch alone makes it another league. B's 20260304 and
  // its parameters replace A's in the single gap. The new LeagueFrom is 20260306, after the
  // 20260305 record.
  Apply(TLeague{.id = 6, .seed = 888, .pieces = 80, .special = true, .first = 20260301});
  EXPECT_TRUE(LeagueSpecial);
  EXPECT_EQ(LeagueFrom, 20260306);
  EXPECT_EQ(LeagueGapFrom, 20260304);
  EXPECT_EQ(LeagueGapSeed, 888u);
  EXPECT_EQ(LeagueGapPieces, 80);
  EXPECT_FALSE(LeagueGapSpecial);
  EXPECT_TRUE(IniHas("LeagueGapFrom=20260304"));
  EXPECT_TRUE(IniHas("LeagueGapSpecial=0"));
}

TEST_F(LeagueRulesTest, ColumnsPerBoardAreClampedBeforeTheyAreCompared) {
  struct {
    int32_t sent, stored;
  } cases[] = {{600, 500}, {5, 20}, {20, 20}, {500, 500}};
  for (const auto& c : cases) {
    ResetState();
    SetUp();
    // The previous iteration wrote vexil.dat, and without deleting it that record would push this
    // first join past 20260301.
    DeleteFileAt(dir.Path("vexil.dat"));
    Apply(TLeague{.pieces = c.sent});
    EXPECT_EQ(LeaguePieces, c.stored) << c.sent;
    EXPECT_TRUE(IniHas("LeaguePieces=" + std::to_string(c.stored))) << c.sent;

    // The server sends the same value again: the same league, nothing written.
    WriteScores({Entry("Ann", 20260305)});
    ForgetIni();
    // The raw value is sent again. Comparing it unclamped would make 600 differ from the stored
    // 500. That would look like a new league, moving LeagueFrom past the 20260305 record and
    // setting a gap.
    Apply(TLeague{.pieces = c.sent});
    EXPECT_EQ(LeagueFrom, 20260301) << c.sent;
    EXPECT_EQ(LeagueGapFrom, 0) << c.sent;
    EXPECT_FALSE(FileExists(dir.Path("vexil.ini"))) << c.sent;
  }
}

TEST_F(LeagueRulesTest, RulesOfTheSameLeagueAreStored) {
  Apply(TLeague{});
  ForgetIni();
  // Name, key, BBS number, makeup and ahead may change within the same league. They are stored and
  // written, but LeagueFrom stays put.
  Apply(TLeague{.name = "Gem league", .key = "new", .bbs = 4, .makeup = 400, .ahead = 40});
  EXPECT_EQ(LeagueName, "Gem league");
  EXPECT_EQ(LeagueKey, "new");
  EXPECT_EQ(LeagueBBS, 4);
  EXPECT_EQ(LeagueMakeup, 400);
  EXPECT_EQ(LeagueAhead, 40);
  EXPECT_EQ(EffectiveMakeupDays, 366);
  EXPECT_EQ(EffectivePlayAheadDay, 31);
  EXPECT_TRUE(IniHas("LeagueMakeup=400"));
  EXPECT_EQ(LeagueFrom, 20260301);

  // With the switch off, the BBS's own rules stay in force.
  InterBBS = false;
  // With InterBBS off, the BBS's own make-up days, 30 here, stay in force instead of the 3 sent.
  Apply(TLeague{.makeup = 3});
  EXPECT_EQ(EffectiveMakeupDays, 30);
}

TEST_F(LeagueRulesTest, UnreadableScoresChangeNothing) {
  // A score file that exists but cannot be opened: which boards were played is unknown. (One that
  // may only be read is read as usual.)
  WriteScores({Entry("Ann", 20260305)});
  const std::string path = dir.Path("vexil.dat");
  {
    // The guard is meant to leave the file unopenable. The test is skipped where the probe can
    // still open it.
    TReadOnlyFile noAccess(path, true);
    TFile probe;
    if (!noAccess.Ok() || probe.Open(path, omRead)) {
      probe.Close();
      GTEST_SKIP() << "a file without permissions is still readable here";
    }
    // Applied while vexil.dat cannot be read. Which records exist is unknown, so no join may be
    // recorded.
    Apply(TLeague{});
  }
  EXPECT_EQ(LeagueID, 0u);
  EXPECT_EQ(LeagueFrom, 0);
  EXPECT_FALSE(FileExists(dir.Path("vexil.ini")));
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
}

TEST_F(LeagueRulesTest, NeedsUpload) {
  // The globals are set directly, without ApplyLeague, so only NeedsUpload's own rules are tested.
  LeagueID = 5;
  LeagueFrom = 20260301;
  TPlayRec sent = Entry("Ann", 20260305), refused = Entry("Ann", 20260305),
           unnamed = Entry("", 20260305), unused = Entry("Ann", 20260305);
  // Extra[0] is the upload state: 1 for a record the server accepted, 2 for one it refused. Either
  // way it is never due again.
  sent.Extra[0] = 1;
  refused.Extra[0] = 2;
  unused.Mark = 0x44;
  struct {
    const char* what;
    TPlayRec rec;
    int32_t today;
    bool due;
  } cases[] = {
      {"finished today", Entry("Ann", 20260307), 20260307, true},
      {"unfinished today", Entry("Ann", 20260307, 0), 20260307, false},
      // A visit that began before midnight may still be playing it.
      {"unfinished, next day", Entry("Ann", 20260307, 0), 20260308, false},
      {"unfinished, the day after", Entry("Ann", 20260307, 0), 20260309, true},
      {"unfinished make-up played yesterday", Entry("Ann", 20260303, 0, 20260306), 20260307, false},
      {"unfinished make-up played two days ago", Entry("Ann", 20260303, 0, 20260305), 20260307,
       true},
      {"played ahead", Entry("Ann", 20260310, 1, 20260305), 20260309, false},
      {"played ahead, its day", Entry("Ann", 20260310, 1, 20260305), 20260310, true},
      {"before the league", Entry("Ann", 20260228), 20260307, false},
      {"accepted", sent, 20260307, false},
      {"refused", refused, 20260307, false},
      {"no name", unnamed, 20260307, false},
      {"not in use", unused, 20260307, false},
  };
  for (const auto& c : cases) {
    // 23:59 of the test day. An unfinished board is due only from the second day after it,
    // whatever the hour. For example, 20260307 is not due on 20260308 but is due on 20260309. A
    // make-up board counts from its played day.
    clock.SetLocal(c.today / 10000, c.today / 100 % 100, c.today % 100, 23, 59);
    LocalRecs = {c.rec};
    LocalCount = 1;
    EXPECT_EQ(NeedsUpload(0), c.due) << c.what;
    // Only index 0 exists, so 1 and -1 are out of range and never due.
    EXPECT_FALSE(NeedsUpload(1)) << c.what;
    EXPECT_FALSE(NeedsUpload(-1)) << c.what;
  }
}

TEST_F(LeagueRulesTest, SetUploadStateWritesOneByte) {
  const std::vector<TPlayRec> recs = {Entry("Ann", 20260301), Entry("Bob", 20260302),
                                      Entry("Cat", 20260303)};
  // Not there: nothing is created and memory keeps its state.
  LocalRecs = recs;
  LocalCount = 3;
  // No vexil.dat exists. The call must not create one and must not change the record in memory
  // either.
  SetUploadState(1, 1);
  EXPECT_FALSE(FileExists(dir.Path("vexil.dat")));
  EXPECT_EQ(LocalRecs[1].Extra[0], 0);

  WriteScores(recs);
  std::string before;
  ASSERT_TRUE(ReadWholeFile(dir.Path("vexil.dat"), before));
  // Both indexes are out of range, so the file must come back byte for byte.
  SetUploadState(-1, 1);
  SetUploadState(3, 1);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(dir.Path("vexil.dat"), after));
  EXPECT_EQ(after, before);

  SetUploadState(1, 2);
  ASSERT_TRUE(ReadWholeFile(dir.Path("vexil.dat"), after));
  // Exactly one byte of the file changes, at offset 64 + 55. In memory only record 1's Extra[0]
  // changes.
  before[64 + 55] = 2;
  EXPECT_EQ(after, before);
  EXPECT_EQ(LocalRecs[1].Extra[0], 2);
  EXPECT_EQ(LocalRecs[0].Extra[0], 0);
  EXPECT_EQ(LocalRecs[2].Extra[0], 0);
}

TEST_F(LeagueRulesTest, BBSNames) {
  struct {
    const char* bbsName;
    uint16_t leagueBBS;
    std::vector<std::string> table;
    uint16_t n;
    const char* name;
  } cases[] = {
      {"Ann's Attic", 3, {"", "One", "", "Listed"}, 3, "Ann's Attic"},
      {"", 3, {"", "One", "", "Listed"}, 3, "Listed"},
      {"", 3, {"", "One"}, 3, "BBS #3"},
      {"", 3, {"", "One", "", ""}, 3, "BBS #3"},
      {"Ann's Attic", 3, {"", "One"}, 0, ""},
      {"Ann's Attic", 0, {"", "One"}, 0, "Ann's Attic"},  // no number held yet
      {"Ann's Attic", 3, {"", "One"}, 1, "One"},
      {"Ann's Attic", 3, {"", "One"}, 12, "BBS #12"},
      {"Ann's Attic", 3, {"", "One"}, 65535, "BBS #65535"},
  };
  for (const auto& c : cases) {
    BBSName = c.bbsName;
    LeagueBBS = c.leagueBBS;
    LeagueBBSNames = c.table;
    EXPECT_EQ(BBSNameOf(c.n), c.name) << c.n << " " << c.bbsName;
  }
}

TEST_F(LeagueRulesTest, ShortBBSNames) {
  struct {
    const char* name;
    int32_t width;
    const char* shown;
  } cases[] = {
      {"The Gem Mine", 8, "Gem Mine"},   // 12 characters: "The " goes
      {"The Gem Mine", 12, "The Gem Mine"},
      {"The Pit", 10, "The Pit"},        // fits: kept whole
      {"tHE cave dwellers", 5, "cave"},  // any case; the cut leaves a blank that goes too
      {"Abc Defg", 4, "Abc"},            // not "The ": cut, then the blank trimmed
      {"Thex", 2, "Th"},                 // 4 characters only
      {"The Gem Mine", 0, ""},
      {"The Gem Mine", -3, ""},
      {"Ab\tcd", 3, "Ab"},
  };
  // BBS 9 with no BBSName, so neither 1 nor 4 can show this BBS's own name.
  LeagueBBS = 9;
  BBSName.clear();
  for (const auto& c : cases) {
    LeagueBBSNames = {"", c.name};
    EXPECT_EQ(ShortBBSName(1, c.width), c.shown) << c.name << " " << c.width;
  }
  // Number 4 has no entry, so "BBS #4" is cut to 5 characters. The trailing "#" is not a blank and
  // stays.
  EXPECT_EQ(ShortBBSName(4, 5), "BBS #");
}

TEST_F(LeagueRulesTest, CountLeagueBBSes) {
  struct {
    std::vector<std::string> names;
    std::vector<bool> hidden;
    uint16_t self;
    int32_t count;
  } cases[] = {
      {{}, {}, 3, 1},
      {{}, {}, 0, 0},
      {{"", "A", "B", "C"}, {false, false, false, false}, 3, 3},
      {{"", "A", "", "C"}, {false, false, false, true}, 3, 2},  // this BBS hidden: counted once
      {{"", "A", "B"}, {false, false, false}, 5, 3},           // not yet listed
      {{"", "A", "B"}, {false, true, false}, 2, 1},
      {{"Zero", "A"}, {false, false}, 1, 1},  // entry 0 is no BBS
  };
  for (const auto& c : cases) {
    LeagueBBSNames = c.names;
    LeagueBBSHidden = c.hidden;
    LeagueBBS = c.self;
    EXPECT_EQ(CountLeagueBBSes(), c.count) << c.names.size() << " " << c.self;
  }
}

class ViewSwitchTest : public LeagueRulesTest {
protected:
  void SetUp() override {
    LeagueRulesTest::SetUp();
    LeagueID = 5;
    LeagueSeed = 777;
    LeagueBBS = 1;
    LeagueFrom = 20260301;
    // The record on 20260220 falls before LeagueFrom and belongs only to this BBS's view.
    LocalRecs = {Entry("Ann", 20260220), Entry("Ann", 20260305)};
    LocalCount = 2;
    LeagueRecs = {Entry("Bob", 20260305), Entry("Cat", 20260306)};
    // Runs parallel to LeagueRecs: the BBS number each league record came from.
    LeagueRecBBS = {2, 3};
    LeagueRecCount = 2;
  }
};

TEST_F(ViewSwitchTest, TheViewIsRebuiltOnlyWhenItsKindChanges) {
  ViewForDate(20260305);
  ASSERT_TRUE(LeagueView);
  // ViewBBSOf gives 0 past either end of the view.
  EXPECT_EQ(ViewCount, 3);  // the league's two and this BBS's record under the league
  EXPECT_EQ(ViewBBSOf(0), 2);
  EXPECT_EQ(ViewBBSOf(2), 1);
  EXPECT_EQ(ViewBBSOf(3), 0);
  EXPECT_EQ(ViewBBSOf(-1), 0);

  // A record that arrives meanwhile shows only when the view is built again.
  LeagueRecs.push_back(Entry("Dan", 20260306));
  LeagueRecBBS.push_back(4);
  LeagueRecCount = 3;
  // Still a league date, so the view is not rebuilt and Dan's record stays out.
  ViewForDate(20260306);
  ViewForToday();
  EXPECT_EQ(ViewCount, 3);

  // 20260220 falls before LeagueFrom, so the view is this BBS's alone: both local records and no
  // BBS numbers.
  ViewForDate(20260220);
  EXPECT_FALSE(LeagueView);
  EXPECT_EQ(ViewCount, 2);
  for (int32_t i = -1; i <= 3; ++i) EXPECT_EQ(ViewBBSOf(i), 0) << i;
  // Switching back rebuilds the league view, now with Dan: 2 local-league plus 2 earlier league
  // records make 4.
  ViewForDate(20260306);
  EXPECT_EQ(ViewCount, 4);
  LocalView();
  EXPECT_FALSE(LeagueView);
}

// The scoreboards label a date with the kind of the view in force: the league's own in its view,
// this BBS's in this BBS's.
TEST_F(ViewSwitchTest, TheKindShownFollowsTheView) {
  LeagueSpecial = true;
  int32_t differing = 0;
  for (int32_t date = 20260101; date <= 20260331; date = AddDays(date, 1)) {
    LocalView();
    ASSERT_EQ(BoardKindShown(date), BoardKindFor(date)) << date;
    SetLeagueView(true);
    ASSERT_TRUE(LeagueView);
    ASSERT_EQ(BoardKindShown(date), LeagueBoardKind(date)) << date;
    if (LeagueBoardKind(date) != BoardKindFor(date)) ++differing;
  }
  // Ensures the two checks above could tell the kinds apart on at least one date.
  EXPECT_GT(differing, 0) << "the two kinds differ on some dates";
}

TEST_F(ViewSwitchTest, WhichViewIsWanted) {
  struct {
    const char* what;
    bool localOnly;
    bool interBBS;
    int32_t leagueFrom;
    int32_t today;
    bool league;
  } cases[] = {
      {"league day", false, true, 20260301, 20260307, true},
      {"its first day", false, true, 20260307, 20260307, true},
      {"before the league", false, true, 20260308, 20260307, false},
      {"caller wants this BBS", true, true, 20260301, 20260307, false},
      {"no first date", false, true, 0, 20260307, false},
      {"switched off", false, false, 20260301, 20260307, false},
  };
  for (const auto& c : cases) {
    LocalOnly = c.localOnly;
    InterBBS = c.interBBS;
    LeagueFrom = c.leagueFrom;
    clock.SetLocal(c.today / 10000, c.today / 100 % 100, c.today % 100, 12);
    // LocalView first, so LeagueView afterwards reflects only what ViewForToday decided. A league
    // view needs LocalOnly off, InterBBS on, a nonzero LeagueFrom and a day on or after it.
    LocalView();
    ViewForToday();
    EXPECT_EQ(LeagueView, c.league) << c.what;
    LocalView();
    ViewForDate(c.today);
    EXPECT_EQ(LeagueView, c.league) << c.what;
    SetLeagueView(true);
    // An explicit switch ignores LocalOnly and LeagueFrom, even 0, and follows InterBBS alone.
    EXPECT_EQ(LeagueView, c.interBBS) << c.what;  // joined or not; the caller's choice aside
    SetLeagueView(false);
    EXPECT_FALSE(LeagueView) << c.what;
  }
}

}  // namespace
}  // namespace vexil
