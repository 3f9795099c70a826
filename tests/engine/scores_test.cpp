#include "engine/scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/standings.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/target.h"
#include "support/engine/joinleague.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/filetimes.h"
#include "support/helperprogram.h"
#include "support/helperrun.h"
#include "support/permissions.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

TPlayRec Rec(const char* name, int32_t boardDate, int32_t score = 0, uint16_t seconds = 0,
             int32_t playedDate = 0) {
  return PlayRec(
      {.name = name, .date = boardDate, .score = score, .played = playedDate, .seconds = seconds});
}

std::string Bytes(const std::vector<TPlayRec>& recs) {
  return std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(TPlayRec));
}

// The memory this process holds now (Linux), 0 where that cannot be told.
int64_t ResidentBytes() {
  std::string status;
  if (!ReadWholeFile("/proc/self/status", status)) return 0;
  const size_t at = status.find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::atoll(status.c_str() + at + 6) * 1024;
}

class ScoresTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    clock.SetLocal(2026, 3, 10, 9, 0);
    HomeDir = dir.Dir();
  }
  void TearDown() override { StartEngine(); }

  void WriteScores(const std::string& bytes) {
    ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), bytes));
  }
  std::string ScoreFile() {
    std::string data;
    ReadWholeFile(dir.Path("vexil.dat"), data);
    return data;
  }
  void JoinLeague() {
    JoinTestLeague({.id = 5, .bbs = 7, .seed = 1, .from = 20260301, .server = "host",
                    .bbsName = "Here"});
  }

  TTempDir dir;
  TFakeClock clock;
  TScopedClock scoped{clock};
};

TEST_F(ScoresTest, RecordBytesAreLittleEndianAtFixedOffsets) {
  TPlayRec r{};
  r.Mark = PlayRecMark;
  r.Outcome = 2;
  r.SetBoardDate(20260106);             // 0x0135250A
  r.SetPlayedDate(-2);                  // 0xFFFFFFFE
  r.SetScore(0x12345678);
  r.SetGemsCleared(0xABCD);
  r.SetColumnsDropped(0x0102);
  r.BiggestClear = 0x11;
  r.BestChain = 0x22;
  r.Level = 0x33;
  r.Flags = 0x03;
  r.SetSeconds(0xFFFE);
  r.SetName("Ann");
  r.Extra[0] = 1;
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  const std::vector<uint8_t> head(b, b + 28);
  EXPECT_EQ(head, (std::vector<uint8_t>{0xD6, 2, 0x0A, 0x25, 0x35, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                        0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0x02, 0x01, 0x11, 0x22,
                                        0x33, 0x03, 0xFE, 0xFF, 3, 'A', 'n', 'n'}));
  for (int i = 28; i < 55; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[55], 1);
  EXPECT_EQ(r.BoardDate(), 20260106);
  EXPECT_EQ(r.PlayedDate(), -2);
  EXPECT_EQ(r.Score(), 0x12345678);
  EXPECT_EQ(r.GemsCleared(), 0xABCD);
  EXPECT_EQ(r.ColumnsDropped(), 0x0102);
  EXPECT_EQ(r.Seconds(), 0xFFFE);

  // A long name is cut to 30; a shorter one afterwards leaves no bytes of the old one behind.
  r.SetName(std::string(40, 'z'));
  EXPECT_EQ(r.Name(), std::string(30, 'z'));
  r.SetName("Bo");
  EXPECT_EQ(b[24], 2);
  for (int i = 27; i < 55; ++i) EXPECT_EQ(b[i], 0) << i;
  // A damaged length byte never reads past the name field.
  r.NameBytes[0] = 200;
  EXPECT_EQ(r.Name().size(), 30u);
}

TEST_F(ScoresTest, NameComparisonFoldsOnlyAtoZ) {
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ann", "ANN", 0},
      {"Ann", "Anna", -1},
      {"", "a", -1},
      {"a", "[", -1},        // folded 'A' (65) is below '[' (91)
      {"_", "b", 1},         // '_' (95) is above folded 'B' (66)
      {"z", "{", -1},
      {"\x84", "\x8E", -1},  // code page 437 a and A with umlaut: not folded, different
      {"\xE9", "\xC9", 1},
      {"Zoe", "zoe", 0},
      {"Bob", "Bobby", -1},
      {"\xFF", "a", 1},      // compared unsigned
  };
  for (const auto& c : cases) {
    const int got = CompareNames(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
    const int back = CompareNames(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
    EXPECT_EQ(SameName(c.a, c.b), c.sign == 0);
  }
}

TEST_F(ScoresTest, MissingAndTornFiles) {
  EXPECT_TRUE(LoadScores());
  EXPECT_EQ(LocalCount, 0);
  EXPECT_EQ(ViewCount, 0);
  EXPECT_FALSE(FileExists(dir.Path("vexil.dat")));

  // 130 bytes: two records and the start of a third that never finished.
  std::string bytes = Bytes({Rec("ann", 20260301, 5), Rec("bob", 20260302, 6)});
  bytes += "\xD6\x01";
  WriteScores(bytes);
  EXPECT_TRUE(LoadScores());
  EXPECT_EQ(LocalCount, 2);
  EXPECT_EQ(LocalRecs.size(), 2u);
  int32_t index = -9;
  EXPECT_TRUE(SaveNewRec(Rec("cy", 20260303, 7), index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ScoreFile().size(), 192u);
  EXPECT_TRUE(LoadScores());
  ASSERT_EQ(LocalCount, 3);
  EXPECT_EQ(LocalRecs[2].Name(), "cy");
  EXPECT_EQ(LocalRecs[2].Score(), 7);
}

TEST_F(ScoresTest, UnopenableScoreFile) {
  // A directory where the file should be: it exists for nobody and opens for nobody.
  ASSERT_TRUE(MakeDir(dir.Path("vexil.dat")));
  EXPECT_TRUE(LoadScores());  // not a file: an empty table
  TFile file;
  EXPECT_FALSE(OpenScoreFile(true, file));
  EXPECT_EQ(clock.Slept(), 0);  // a directory stays one: no use trying again
  int32_t index = 5;
  EXPECT_FALSE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_FALSE(RewriteRec(0, Rec("ann", 20260301)));
}

#ifndef _WIN32
// A read-only install is a matter of permission bits here; a Windows one is one of access lists.
// A BBS whose data directory the door cannot write (a read-only install, the wrong owner).
TEST_F(ScoresTest, AReadOnlyInstallShowsItsScoresAndWaitsForNothing) {
  const std::string bytes = Bytes({Rec("ann", 20260310, 5), Rec("bob", 20260310, 6)});
  WriteScores(bytes);
  TReadOnlyScope readOnly(dir.Dir());
  if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
  EXPECT_TRUE(LoadScores());
  EXPECT_EQ(LocalCount, 2);
  EXPECT_EQ(ViewOrder.size(), 2u);
  // A refusal that cannot pass is not tried again.
  TFile file;
  EXPECT_FALSE(OpenScoreFile(false, file));
  EXPECT_FALSE(OpenScoreFile(true, file));
  EXPECT_FALSE(RewriteRec(0, Rec("ann", 20260310, 9)));
  // Nor is the lock waited for in a directory that takes nothing new: a game is refused at once.
  int32_t index = 0;
  EXPECT_FALSE(SaveNewRec(Rec("cy", 20260310, 1), index));
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_EQ(clock.Slept(), 0);
  EXPECT_EQ(ScoreFile(), bytes);
  EXPECT_EQ(LockFailureText(), "no file can be made in " + dir.Dir() + " (Permission denied)");
}

// The same install with a lock left behind in it: it can never be cleared there, nor one taken
// after it, so nothing waits for it either.
TEST_F(ScoresTest, AReadOnlyInstallWithALeftoverLockWaitsForNothing) {
  const std::string bytes = Bytes({Rec("ann", 20260310, 5)});
  WriteScores(bytes);
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.lck") + PathSeparator() + "owner.1",
                          "pid=1\nhost=elsewhere\nstart=1\ntake=1\n"));
  {
    TReadOnlyScope readOnly(dir.Dir());
    if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
    chmod(dir.Path("vexil.lck").c_str(), 0555);
    int32_t index = 0;
    EXPECT_FALSE(SaveNewRec(Rec("cy", 20260310, 1), index));
    EXPECT_FALSE(LockData());
    EXPECT_EQ(clock.Slept(), 0);
    EXPECT_EQ(LockFailureText(), "no file can be made in " + dir.Dir() + " (Permission denied)");
  }
  chmod(dir.Path("vexil.lck").c_str(), 0755);
  EXPECT_EQ(ScoreFile(), bytes);
}
#endif

// A record written far beyond the others (by damage, or by hand) leaves a hole between: the
// records keep their indices, the holes are empty slots, and reading the file costs no more
// memory than its records do.
TEST_F(ScoresTest, ASparseFileIsReadByItsRecords) {
  constexpr int64_t Far = int64_t(16) << 20;  // a gigabyte of empty slots before it
  const std::vector<TPlayRec> recs = {Rec("ann", 20260301, 5), Rec("bob", 20260302, 6)};
  WriteScores(Bytes(recs));
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.dat"), omReadWrite));
    const TPlayRec far = Rec("cy", 20260303, 7);
    ASSERT_TRUE(file.WriteAt(Far * PlayRecSize, &far, PlayRecSize));
    if (file.DataFrom(int64_t(1) << 20) < (Far - 1024) * PlayRecSize)
      GTEST_SKIP() << "the file system here keeps no holes";
  }
  const int64_t before = ResidentBytes();
  ASSERT_TRUE(LoadScores());
  ASSERT_EQ(LocalCount, Far + 1);
  EXPECT_EQ(LocalRecs[0].Name(), "ann");
  EXPECT_EQ(LocalRecs[size_t(Far)].Name(), "cy");
  EXPECT_EQ(FindRec("cy", 20260303), Far);
  EXPECT_EQ(ViewOrder.size(), 3u);
  if (before > 0) {
    // The records' array alone would be a gigabyte.
    EXPECT_LT(ResidentBytes() - before, int64_t(256) << 20);
  }
  // Reloading the unchanged file keeps all as it is, without looking at the empty slots again;
  // the next game goes after the last slot.
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(LocalCount, Far + 1);
  int32_t index = -1;
  ASSERT_TRUE(SaveNewRec(Rec("dee", 20260303, 8), index));
  EXPECT_EQ(index, Far + 1);
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(FindRec("dee", 20260303), Far + 1);
  if (before > 0) {
    EXPECT_LT(ResidentBytes() - before, int64_t(256) << 20);
  }
  // A record written into a hole by another node is seen at its index.
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.dat"), omReadWrite));
    const TPlayRec mid = Rec("eve", 20260303, 9);
    ASSERT_TRUE(file.WriteAt(int64_t(1000000) * PlayRecSize, &mid, PlayRecSize));
  }
  ASSERT_TRUE(LoadScores());
  ASSERT_EQ(LocalCount, Far + 2);
  EXPECT_EQ(FindRec("eve", 20260303), 1000000);
  EXPECT_EQ(FindRec("dee", 20260303), Far + 1);
  EXPECT_EQ(LocalRecs[999999].Mark, 0);
  EXPECT_EQ(ViewOrder.size(), 5u);
}

// A file of more slots than record indices reach (or than memory takes) cannot be held: the
// load says so rather than ending the program, and the table is empty.
TEST_F(ScoresTest, AFileTooLargeToHoldIsSaidSo) {
  WriteScores(Bytes({Rec("ann", 20260301, 5)}));
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.dat"), omReadWrite));
    if (!file.Truncate(int64_t(150) << 30)) GTEST_SKIP() << "no such file can be made here";
  }
  std::string problem;
  EXPECT_FALSE(ScoreFileFits(problem));
  const std::string says = dir.Path("vexil.dat") + " holds 2516582400 record slots (" +
                           "161061273600 bytes), more than this node can hold in memory";
  EXPECT_EQ(problem, says);
  EXPECT_FALSE(LoadScores());
  EXPECT_EQ(ScoreHoldProblem(), says);
  EXPECT_EQ(LocalCount, 0);
  EXPECT_EQ(ViewCount, 0);
  int32_t index = 5;
  EXPECT_FALSE(SaveNewRec(Rec("bob", 20260301), index));
  EXPECT_EQ(index, -1);
  // Back to a file that fits, all is as before.
  {
    TFile file;
    ASSERT_TRUE(file.Open(dir.Path("vexil.dat"), omReadWrite));
    ASSERT_TRUE(file.Truncate(64));
  }
  EXPECT_TRUE(ScoreFileFits(problem));
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(LoadScores());
  EXPECT_EQ(ScoreHoldProblem(), "");
  EXPECT_EQ(LocalCount, 1);
}

TEST_F(ScoresTest, EmptySlotsAndNamelessRecordsAreNeverFoundOrRanked) {
  TPlayRec slot = Rec("ann", 20260301, 100);
  slot.Mark = 0xD5;
  TPlayRec nameless = Rec("", 20260301, 200);
  WriteScores(Bytes({slot, nameless, Rec("bob", 20260301, 50)}));
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(LocalCount, 3);
  EXPECT_EQ(ViewCount, 3);
  EXPECT_EQ(ViewOrder.All().Copy(), TIdxArr{2});
  EXPECT_EQ(FindRec("ann", 20260301), -1);
  EXPECT_EQ(FindRec("", 20260301), -1);
  EXPECT_FALSE(IsValidRec(0));
  EXPECT_FALSE(IsValidRec(1));
  EXPECT_TRUE(IsValidRec(2));
  EXPECT_FALSE(IsValidRec(3));
  EXPECT_FALSE(IsValidRec(-1));
  // The slot does not block a real record for the same player and board.
  int32_t index;
  EXPECT_TRUE(SaveNewRec(Rec("ann", 20260301, 1), index));
  EXPECT_EQ(index, 3);
}

TEST_F(ScoresTest, OneRecordPerPlayerAndBoard) {
  int32_t index;
  ASSERT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(SaveNewRec(Rec("bob", 20260301), index));
  EXPECT_EQ(index, 1);
  struct {
    const char* name;
    int32_t date;
    bool appended;
    int32_t index;
  } cases[] = {
      {"ANN", 20260301, false, 0},
      {"Bob", 20260301, false, 1},
      {"ann", 20260302, true, 2},
      {"\x8E" "nn", 20260301, true, 3},  // an accented letter makes another player
      {"ann ", 20260301, true, 4},
      {"aNn", 20260302, false, 2},
  };
  for (const auto& c : cases) {
    index = -9;
    EXPECT_EQ(SaveNewRec(Rec(c.name, c.date), index), c.appended) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  }
  EXPECT_EQ(ScoreFile().size(), 5u * 64);
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(FindRec("BOB", 20260301), 1);
  EXPECT_EQ(FindRec("bob", 20260302), -1);
  EXPECT_EQ(clock.Slept(), 0);
}

TEST_F(ScoresTest, RewriteInPlace) {
  int32_t index;
  ASSERT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
  ASSERT_TRUE(SaveNewRec(Rec("bob", 20260301), index));
  TPlayRec done = Rec("bob", 20260301, 1234, 99);
  done.Outcome = 1;
  EXPECT_TRUE(RewriteRec(1, done));
  EXPECT_FALSE(RewriteRec(-1, done));
  const std::string bytes = ScoreFile();
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(64), Bytes({done}));
  EXPECT_EQ(bytes.substr(0, 64), Bytes({Rec("ann", 20260301)}));
  DeleteFileAt(dir.Path("vexil.dat"));
  EXPECT_FALSE(RewriteRec(0, done));  // never creates the file
  EXPECT_FALSE(FileExists(dir.Path("vexil.dat")));
}

TEST_F(ScoresTest, PlayedAheadIsSealedUntilItsDay) {
  WriteScores(Bytes({Rec("ann", 20260311, 10, 0, 20260310), Rec("bob", 20260310, 5)}));
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(FindRec("ann", 20260311), 0);
  EXPECT_EQ(ViewCount, 2);
  EXPECT_EQ(ViewOrder.All().Copy(), TIdxArr{1});
  clock.Advance(MsPerDay);
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(ViewOrder.All().Copy(), (TIdxArr{1, 0}));
}

TEST_F(ScoresTest, RankingOrder) {
  // Written in reverse of the ranking; each is distinguished by the first field that differs.
  WriteScores(Bytes({
      Rec("zed", 20260302, 1, 1),                 // 0: a later board
      Rec("amy", 20260301, 50, 30, 20260305),     // 1: same as 2 but a make-up
      Rec("BOB", 20260301, 50, 30),               // 2: name after 3 (folded)
      Rec("al", 20260301, 50, 30),                // 3
      Rec("Al", 20260301, 50, 30),                // 4: equal name: file order
      Rec("cat", 20260301, 50, 10),               // 5: quicker
      Rec("dan", 20260301, 90, 99),               // 6: higher score
      Rec("eve", 20260301, -5, 0),                // 7: a negative score ranks last
  }));
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(ViewOrder.All().Copy(), (TIdxArr{6, 5, 3, 4, 2, 1, 7, 0}));
  EXPECT_TRUE(ViewBefore(3, 4));
  EXPECT_FALSE(ViewBefore(4, 3));
  EXPECT_FALSE(ViewBefore(3, 3));
}

// The ranking rules written out one by one, to check the view's sort against.
bool ReferenceBefore(int32_t a, int32_t b) {
  const TPlayRec& x = ViewRecs[size_t(a)];
  const TPlayRec& y = ViewRecs[size_t(b)];
  if (x.BoardDate() != y.BoardDate()) return x.BoardDate() < y.BoardDate();
  if (x.Score() != y.Score()) return x.Score() > y.Score();
  if (x.Seconds() != y.Seconds()) return x.Seconds() < y.Seconds();
  if (x.PlayedDate() != y.PlayedDate()) return x.PlayedDate() < y.PlayedDate();
  const int32_t names = CompareNames(x.Name(), y.Name());
  if (names != 0) return names < 0;
  if (LeagueView && ViewBBS[size_t(a)] != ViewBBS[size_t(b)])
    return ViewBBS[size_t(a)] < ViewBBS[size_t(b)];
  return a < b;
}

TEST_F(ScoresTest, ViewOrderFollowsTheRankingRulesOnCrowdedData) {
  JoinLeague();
  std::mt19937 rng(12345);
  auto pick = [&rng](int n) { return int32_t(rng() % uint32_t(n)); };
  const char* names[] = {"ann", "ANN", "Bob", "bob", "cy", "", "\216nn"};
  auto randomRec = [&] {
    TPlayRec r = Rec(names[pick(7)], 20260305 + pick(8), pick(3) * 1000 - 1000,
                     uint16_t(pick(2) * 65535), 20260305 + pick(8));
    if (pick(10) == 0) r.Mark = 0;
    return r;
  };
  std::vector<TPlayRec> local;
  for (int i = 0; i < 3000; ++i) local.push_back(randomRec());
  WriteScores(Bytes(local));
  OnLoadLeagueRecs = [&] {
    LeagueRecs.clear();
    LeagueRecBBS.clear();
    for (int i = 0; i < 3000; ++i) {
      LeagueRecs.push_back(randomRec());
      LeagueRecBBS.push_back(uint16_t(pick(3)));
    }
    LeagueRecCount = int32_t(LeagueRecs.size());
    return true;
  };
  for (bool league : {false, true}) {
    UseView(league);
    ASSERT_TRUE(LoadScores());
    ASSERT_EQ(LeagueView, league);
    TIdxArr expected;
    for (int32_t i = 0; i < ViewCount; ++i)
      if (IsVisibleRec(i, Today())) expected.push_back(i);
    std::sort(expected.begin(), expected.end(), ReferenceBefore);
    EXPECT_EQ(ViewOrder.All().Copy(), expected);
    const TOrderSpan all = ViewOrder.All();
    for (size_t i = 1; i < all.size(); ++i) ASSERT_TRUE(ViewBefore(all[i - 1], all[i]));
  }
}

// The view is put in date order before each day is sorted; dates far apart (damaged ones
// among them) or many days each of a few games come out in the same order all the same.
TEST_F(ScoresTest, ViewOrderHoldsForAnySpreadOfDates) {
  std::mt19937 rng(777);
  const std::vector<int32_t> spreads[] = {
      {20260301, 20260302, 20260309},
      {INT32_MIN, -5, 0, 19000101, 20260309, 20260310},
      {20160101, 20190615, 20221231, 20260310},
  };
  for (const auto& dates : spreads) {
    std::vector<TPlayRec> local;
    for (int i = 0; i < 2000; ++i)
      local.push_back(Rec(i % 3 == 0 ? "ann" : "Bob", dates[rng() % dates.size()],
                          int32_t(rng() % 4) * 10, uint16_t(rng() % 3),
                          20260301 + int32_t(rng() % 2)));
    WriteScores(Bytes(local));
    ASSERT_TRUE(LoadScores());
    TIdxArr expected;
    for (int32_t i = 0; i < ViewCount; ++i)
      if (IsVisibleRec(i, Today())) expected.push_back(i);
    std::sort(expected.begin(), expected.end(), ReferenceBefore);
    EXPECT_EQ(ViewOrder.All().Copy(), expected) << dates.front();
  }
}

// The view is put in date order in one pass through the records in the order they are saved
// (records of an earlier date than the one before are put aside and merged in), and each day is
// ranked when it is read, a day of many games by the bytes of its scores. Whatever the order of
// saving, with scores that differ in any byte (negative ones too) or are equal, a day read is at
// once in the order the ranking rules give, and so is the whole order once read whole, in this
// BBS's view and the league's.
TEST_F(ScoresTest, ViewOrderHoldsForAnyOrderOfSaving) {
  JoinLeague();
  std::mt19937 rng(4242);
  auto pick = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
  // n games over ten days (about 100 a day), in date order.
  auto games = [&](int32_t n, bool wideScores) {
    std::vector<TPlayRec> recs;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t score = wideScores ? int32_t(rng()) : pick(4) * 10;
      recs.push_back(Rec(pick(3) == 0 ? "ann" : pick(2) ? "Bob" : "bOB", 20260301 + i * 10 / n,
                         score, uint16_t(pick(3)), 20260301 + i * 10 / n + pick(2)));
    }
    return recs;
  };
  const struct {
    const char* what;
    std::function<std::vector<TPlayRec>(bool)> arrange;
  } orders[] = {
      {"in date order", [&](bool wide) { return games(1000, wide); }},
      {"with make-up games among later days",
       [&](bool wide) {
         std::vector<TPlayRec> recs = games(1000, wide);
         for (size_t i = 0; i < recs.size(); ++i)
           if (pick(8) == 0) recs[i].SetBoardDate(AddDays(recs[i].BoardDate(), -1 - pick(3)));
         return recs;
       }},
      {"latest first",
       [&](bool wide) {
         std::vector<TPlayRec> recs = games(1000, wide);
         std::reverse(recs.begin(), recs.end());
         return recs;
       }},
      {"damaged dates among them",
       [&](bool wide) {
         std::vector<TPlayRec> recs = games(1000, wide);
         const int32_t damaged[] = {INT32_MIN, -5, 0, 19000101, 20260310};
         for (size_t i = 0; i < recs.size(); i += 1 + size_t(pick(40)))
           recs[i].SetBoardDate(damaged[pick(5)]);
         return recs;
       }},
  };
  for (const auto& order : orders) {
    for (const bool wide : {false, true}) {
      const std::vector<TPlayRec> local = order.arrange(wide);
      const std::vector<TPlayRec> league = order.arrange(wide);
      WriteScores(Bytes(local));
      OnLoadLeagueRecs = [&] {
        LeagueRecs = league;
        LeagueRecBBS.assign(league.size(), 0);
        for (size_t i = 0; i < league.size(); ++i) LeagueRecBBS[i] = uint16_t(1 + i % 3);
        LeagueRecCount = int32_t(LeagueRecs.size());
        return true;
      };
      for (const bool inLeague : {false, true}) {
        SCOPED_TRACE(std::string(order.what) + (wide ? ", any scores" : ", equal scores") +
                     (inLeague ? ", league view" : ", this BBS's view"));
        UseView(inLeague);
        ASSERT_TRUE(LoadScores());
        ASSERT_EQ(LeagueView, inLeague);
        TIdxArr expected;
        for (int32_t i = 0; i < ViewCount; ++i)
          if (IsVisibleRec(i, Today())) expected.push_back(i);
        std::sort(expected.begin(), expected.end(), ReferenceBefore);
        const auto dateOf = [](int32_t i) { return ViewRecs[size_t(i)].BoardDate(); };
        ASSERT_EQ(ViewOrder.size(), expected.size());
        // Each date read on its own, the first ones while nothing else of the view is ranked,
        // is its stretch of the whole order: the order was put in date order as it was built.
        std::vector<int32_t> dates;
        for (const int32_t i : expected)
          if (dates.empty() || dates.back() != dateOf(i)) dates.push_back(dateOf(i));
        std::shuffle(dates.begin(), dates.end(), rng);
        for (const int32_t date : dates) {
          TIdxArr day, expectedDay;
          DayRanking(date, day);
          for (const int32_t i : expected)
            if (dateOf(i) == date) expectedDay.push_back(i);
          EXPECT_EQ(day, expectedDay) << date;
        }
        EXPECT_EQ(ViewOrder.All().Copy(), expected);
      }
    }
  }
}

// FindRec answers from the order of a current view of this BBS's records when one is in place,
// and from the records themselves otherwise: the same first valid record either way, for dates
// before, on and after today, names in any case, a second record for the same board, a slot out
// of use before it.
TEST_F(ScoresTest, FindRecIsTheSameWithOrWithoutAView) {
  JoinLeague();
  std::vector<TPlayRec> local;
  for (int32_t i = 0; i < 600; ++i)
    local.push_back(Rec(i % 5 == 0 ? "ann" : ("Player " + std::to_string(i % 37)).c_str(),
                        AddDays(20260301, i * 12 / 600), 100 + i * 7 % 50));
  TPlayRec unused = Rec("cy", 20260305, 5);
  unused.Mark = 0;
  local.insert(local.begin() + 100, unused);
  local.push_back(Rec("cy", 20260305, 9));
  local.push_back(Rec("CY", 20260305, 8));  // a second record for the same board
  WriteScores(Bytes(local));
  // As the league's loader does, the records are kept while their files stay as they are.
  OnLoadLeagueRecs = [loaded = false]() mutable {
    if (loaded) return false;
    loaded = true;
    LeagueRecs = {Rec("ann", 20260305, 30)};
    LeagueRecBBS = {3};
    LeagueRecCount = 1;
    return true;
  };
  const auto reference = [&](std::string_view name, int32_t date) {
    for (size_t i = 0; i < local.size(); ++i)
      if (local[i].Mark == PlayRecMark && local[i].BoardDate() == date &&
          SameName(local[i].Name(), name))
        return int32_t(i);
    return -1;
  };
  const struct {
    const char* what;
    std::function<void()> setUp;
  } states[] = {
      {"this BBS's view in place", [] { LoadScores(); }},
      {"the league's view in place, this BBS's kept", [] { UseView(true); }},
      {"no current view", [] { ScoresChanged(); }},
      // Taken into this BBS's view in place as it stands: one for today, one played ahead.
      {"games appended since",
       [&] {
         UseView(false);
         local.push_back(Rec("dee", 20260310, 7));
         local.push_back(Rec("dee", 20260312, 6));
         WriteScores(Bytes(local));
         LoadScores();
       }},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.what);
    state.setUp();
    for (const char* name : {"ann", "ANN", "cy", "Player 3", "dee", "nobody", ""})
      for (int32_t date = 20260228; date <= 20260313; date = AddDays(date, 1))
        EXPECT_EQ(FindRec(name, date), reference(name, date)) << name << " " << date;
  }
}

// Another node's game is appended to the arrays where they are: at a million records, moving
// them would cost the first redraw after it more than the redraw itself. What is loaded is the
// file all the same.
TEST_F(ScoresTest, AnAppendedGameLeavesTheArraysInPlace) {
  std::vector<TPlayRec> recs;
  for (int i = 0; i < 3000; ++i) recs.push_back(Rec(i % 2 ? "ann" : "bob", 20260301 + i % 9, i));
  WriteScores(Bytes(recs));
  ASSERT_TRUE(LoadScores());
  const TPlayRec* local = LocalRecs.data();
  const TPlayRec* view = &ViewRecs[0];
  for (int i = 0; i < 3; ++i) {
    recs.push_back(Rec("cy", 20260310, 100 + i));
    WriteScores(Bytes(recs));
    ASSERT_TRUE(LoadScores());
    EXPECT_EQ(LocalRecs.data(), local);
    EXPECT_EQ(&ViewRecs[0], view);
  }
  ASSERT_EQ(LocalCount, int32_t(recs.size()));
  EXPECT_EQ(std::memcmp(LocalRecs.data(), recs.data(), recs.size() * sizeof(TPlayRec)), 0);
}

// A load tells what it changed: nothing when the files are as they were, an append for games
// added after the records held, a rewrite for any other change of vexil.dat, and the league's
// records when they were read anew.
TEST_F(ScoresTest, ALoadTellsWhatChanged) {
  JoinLeague();
  bool leagueFilesChanged = true;
  OnLoadLeagueRecs = [&] {
    if (!leagueFilesChanged) return false;
    leagueFilesChanged = false;
    LeagueRecs = {Rec("far", 20260301, 30)};
    LeagueRecBBS = {3};
    LeagueRecCount = 1;
    return true;
  };
  std::vector<TPlayRec> recs = {Rec("ann", 20260301, 10)};
  const auto write = [&] { WriteScores(Bytes(recs)); };
  write();
  const struct {
    const char* what;
    std::function<void()> change;
    TFileChange file;
    bool league;
  } steps[] = {
      {"the first load", [] {}, fcAppended, true},
      {"nothing", [] {}, fcNone, false},
      {"another node's game", [&] { recs.push_back(Rec("bob", 20260302, 20)); write(); },
       fcAppended, false},
      {"a game rewritten in place", [&] { recs[0].SetScore(11); write(); }, fcReplaced, false},
      {"the league's files", [&] { leagueFilesChanged = true; }, fcNone, true},
      {"the file gone", [&] { DeleteFileAt(dir.Path("vexil.dat")); }, fcReplaced, false},
      {"still gone", [] {}, fcNone, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const TScoresLoad load = LoadScores();
    EXPECT_TRUE(load.opened);
    EXPECT_EQ(load.file, step.file);
    EXPECT_EQ(load.league, step.league);
    EXPECT_EQ(load.Changed(), step.file != fcNone || step.league);
  }
}

// A record read from a view whose records changed in memory, before anything built the view
// again, stops a build with the debug checks at once; read through what builds it again first,
// the view is right.
TEST_F(ScoresTest, AViewReadOutOfDateFailsLoudly) {
#ifdef NDEBUG
  GTEST_SKIP() << "the debug checks are compiled out of this build";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int32_t day = 20260309;
  WriteScores(Bytes({Rec("Ann", day, 100), Rec("Di", day, 400)}));
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(ViewRecs[0].Name(), "Ann");
  SetUploadState(0, 1);
  EXPECT_DEATH(static_cast<void>(ViewRecs[0].Score()), "read while its records changed");
  EXPECT_EQ(ViewRecs[size_t(DayWinner(day))].Name(), "Di");
#endif
}

// Four games of one day saved in rising score order, so that the view meets them in the reverse
// of their ranking. A change of the records in memory after the load (the league exchange's
// upload state byte, or any other) must leave the day ranked all the same.
TEST_F(ScoresTest, ARecordChangedInMemoryLeavesItsDayRanked) {
  const int32_t day = 20260309;
  const std::vector<TPlayRec> recs = {Rec("Ann", day, 100), Rec("Bob", day, 200),
                                      Rec("Cy", day, 300), Rec("Di", day, 400)};
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> ranking;
  } cases[] = {
      {"an upload state set", [] { SetUploadState(0, 1); }, {"Di", "Cy", "Bob", "Ann"}},
      {"a score changed and noted",
       [] {
         LocalRecs[3].SetScore(150);
         ScoresChanged();
       },
       {"Cy", "Bob", "Di", "Ann"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartEngine();
    HomeDir = dir.Dir();
    WriteScores(Bytes(recs));
    ASSERT_TRUE(LoadScores());
    c.change();
    const int32_t winner = DayWinner(day);
    ASSERT_GE(winner, 0);
    EXPECT_EQ(ViewRecs[size_t(winner)].Name(), c.ranking[0]);
    TIdxArr ranking;
    DayRanking(day, ranking);
    std::vector<std::string> names;
    for (const int32_t index : ranking) names.emplace_back(ViewRecs[size_t(index)].Name());
    EXPECT_EQ(names, c.ranking);
  }
}

TEST_F(ScoresTest, LeagueView) {
  JoinLeague();
  WriteScores(Bytes({
      Rec("ann", 20260228, 10),  // before the league: local only
      Rec("bob", 20260301, 20),
      Rec("", 20260302, 30),     // nameless: never in the league view
      Rec("cy", 20260302, 40),
  }));
  int calls = 0;
  OnLoadLeagueRecs = [&] {
    ++calls;
    LeagueRecs = {Rec("far", 20260301, 30), Rec("away", 20260301, 20)};
    LeagueRecBBS = {3, 9};
    LeagueRecCount = 2;
    return true;
  };
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(LeagueView);  // a load keeps the kind of view
  EXPECT_EQ(ViewCount, 4);
  EXPECT_TRUE(ViewBBS.empty());

  BuildView(true);
  EXPECT_TRUE(LeagueView);
  ASSERT_EQ(ViewCount, 4);
  EXPECT_EQ(ViewRecs[0].Name(), "far");
  EXPECT_EQ(ViewRecs[2].Name(), "bob");
  EXPECT_EQ(ViewRecs[3].Name(), "cy");
  EXPECT_EQ(ViewBBS, (std::vector<uint16_t>{3, 9, 7, 7}));
  EXPECT_EQ(ViewOrder.All().Copy(), (TIdxArr{0, 1, 2, 3}));
  // The same name, score and time on one board from two BBSes: the lower BBS number first.
  LeagueRecs[1].SetName("bob");
  LeagueRecBBS[1] = 9;
  BuildView(true);
  EXPECT_EQ(ViewOrder.All().Copy(), (TIdxArr{0, 2, 1, 3}));

  ASSERT_TRUE(LoadScores());
  EXPECT_TRUE(LeagueView);
  EXPECT_EQ(calls, 2);
  // Leaving the league falls back to the local view at the next load, without the hook.
  LeagueID = 0;
  ASSERT_TRUE(LoadScores());
  EXPECT_FALSE(LeagueView);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ViewCount, 4);
  EXPECT_EQ(ViewOrder.All().Copy(), (TIdxArr{0, 1, 3}));
}

TEST_F(ScoresTest, DataLock) {
  EXPECT_TRUE(LockData());
  EXPECT_TRUE(DirExists(dir.Path("vexil.lck")));
  UnlockData();
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  UnlockData();  // nothing to remove: no harm
  EXPECT_EQ(clock.Slept(), 0);

  // A lock left by a process that died: the next writer waits it out once, then clears it.
  ASSERT_TRUE(MakeDir(dir.Path("vexil.lck")));
  int32_t index;
  EXPECT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(clock.Slept(), 3000);
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
  EXPECT_TRUE(SaveNewRec(Rec("bob", 20260301), index));
  EXPECT_FALSE(SaveNewRec(Rec("bob", 20260301), index));
  EXPECT_EQ(clock.Slept(), 3000);
}

// A holder's record as the lock keeps it inside vexil.lck.
std::string OwnerRecordText(uint32_t pid, const std::string& host, const std::string& start) {
  return "pid=" + std::to_string(pid) + "\nhost=" + host + "\nstart=" + start + "\ntake=1\n";
}

// A directory's names, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  ListDir(dir, names);
  std::sort(names.begin(), names.end());
  return names;
}

// A fake clock that does something once its sleeps have added up to a moment: another node
// letting go of its lock while we wait.
class TClockWithEvent : public TFakeClock {
public:
  void Sleep(int32_t ms) override {
    TFakeClock::Sleep(ms);
    if (event && Slept() >= at) std::exchange(event, nullptr)();
  }
  int64_t at = 0;
  std::function<void()> event;
};

class DataLockTest : public ScoresTest {
protected:
  std::string Lock() const { return dir.Path("vexil.lck"); }
  std::string InLock(const std::string& name) const { return Lock() + PathSeparator() + name; }
  // A lock held by someone else, with its holder's record.
  void ForeignLock(const std::string& record) {
    ASSERT_TRUE(MakeDir(Lock()));
    ASSERT_TRUE(ReplaceFile(InLock("owner.1"), record));
  }
  std::string LockRecord() {
    std::string text;
    ReadWholeFile(InLock("owner.1"), text);
    return text;
  }
};

TEST_F(DataLockTest, LeftoversNobodyKeepsAreClearedAfterOneWait) {
  const std::string here = HostName();
  const std::string self = ProcessStartStamp(ProcessId());
  struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"an empty directory", [&] { ASSERT_TRUE(MakeDir(Lock())); }},
      {"a directory with things in it",
       [&] {
         ASSERT_TRUE(MakeDir(Lock()));
         ASSERT_TRUE(ReplaceFile(InLock("junk"), "x"));
         ASSERT_TRUE(MakeDir(InLock("sub")));
         ASSERT_TRUE(ReplaceFile(InLock("sub") + PathSeparator() + "more", "y"));
       }},
      {"a regular file", [&] { ASSERT_TRUE(ReplaceFile(Lock(), "x")); }},
      {"a holder that has ended", [&] { ForeignLock(OwnerRecordText(0x7FFFFFF0u, here, "1")); }},
      {"a damaged record", [&] { ForeignLock("\x01\x02 garbage"); }},
      {"this process's own, no longer held",
       [&] { ForeignLock(OwnerRecordText(ProcessId(), here, self)); }},
      {"a process here that had our id before",
       [&] { ForeignLock(OwnerRecordText(ProcessId(), here, self + "0")); }},
      {"a record taken over once already",
       [&] {
         ForeignLock(OwnerRecordText(0x7FFFFFF0u, here, "1"));
         ASSERT_TRUE(ReplaceFile(InLock("owner.2"), OwnerRecordText(0x7FFFFFF1u, here, "1")));
       }},
      // A waiter placed its claim into a lock whose maker died before its own record went in:
      // the claim names a record that is not there, and nobody holds the lock.
      {"only a claim that holds nothing",
       [&] {
         ASSERT_TRUE(MakeDir(Lock()));
         ASSERT_TRUE(ReplaceFile(InLock("owner.2"), OwnerRecordText(1, here + "-elsewhere", "1") +
                                                        "over=0123456789abcdef\n"));
       }},
      {"claims over one another that hold nothing",
       [&] {
         ASSERT_TRUE(MakeDir(Lock()));
         ASSERT_TRUE(ReplaceFile(InLock("owner.2"), OwnerRecordText(1, here + "-elsewhere", "1") +
                                                        "over=0123456789abcdef\n"));
         ASSERT_TRUE(ReplaceFile(InLock("owner.3"), OwnerRecordText(1, here + "-other", "1") +
                                                        "over=fedcba9876543210\n"));
       }},
      // No holder ever writes a record that is not a regular file.
      {"a directory for the holder's record",
       [&] {
         ASSERT_TRUE(MakeDir(Lock()));
         ASSERT_TRUE(MakeDir(InLock("owner.1")));
       }},
#ifndef _WIN32
      {"a pipe for the holder's record",
       [&] {
         ASSERT_TRUE(MakeDir(Lock()));
         ASSERT_EQ(mkfifo(InLock("owner.1").c_str(), 0600), 0);
       }},
#endif
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.leave();
    const int64_t before = clock.Slept();
    int32_t index = -1;
    ASSERT_TRUE(SaveNewRec(Rec(("p" + std::to_string(n)).c_str(), 20260301), index));
    EXPECT_EQ(index, n++);
    // The first writer waits about three seconds; the writers after it not at all.
    EXPECT_EQ(clock.Slept() - before, 3000);
    EXPECT_EQ(EntryKind(Lock()), pkNone);
    ASSERT_TRUE(SaveNewRec(Rec(("p" + std::to_string(n)).c_str(), 20260301), index));
    EXPECT_EQ(index, n++);
    EXPECT_EQ(clock.Slept() - before, 3000);
    // Nothing of the lock is left beside the score file.
    EXPECT_EQ(Names(dir.Dir()), std::vector<std::string>{"vexil.dat"});
  }
}

TEST_F(DataLockTest, ALiveHolderIsWaitedForAndNeverRemoved) {
  std::vector<std::pair<const char*, std::string>> holders = {
      {"on another machine", OwnerRecordText(ProcessId(), HostName() + "-elsewhere", "1")},
  };
  // The first process of the machine (or of its container) outlives us all.
  if (!ProcessStartStamp(1).empty())
    holders.emplace_back("here", OwnerRecordText(1, HostName(), ProcessStartStamp(1)));
  for (const auto& [what, record] : holders) {
    SCOPED_TRACE(what);
    ForeignLock(record);
    // It never lets go: after 30 s the writer gives up and writes nothing.
    const int64_t before = clock.Slept();
    int32_t index = 5;
    EXPECT_FALSE(SaveNewRec(Rec("ann", 20260301), index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(clock.Slept() - before, 30000);
    EXPECT_FALSE(FileExists(dir.Path("vexil.dat")));
    EXPECT_EQ(Names(Lock()), std::vector<std::string>{"owner.1"});
    EXPECT_EQ(LockRecord(), record);
    EXPECT_FALSE(LockData());
    UnlockData();  // not ours: stays
    EXPECT_EQ(LockRecord(), record);
    ASSERT_TRUE(RemoveTree(Lock()));
  }

  // One that lets go after five seconds: the writer waits for it, and the writers after it not.
  TClockWithEvent slow;
  TScopedClock scopedSlow(slow);
  ForeignLock(holders[0].second);
  slow.at = 5000;
  slow.event = [&] { EXPECT_TRUE(RemoveTree(Lock())); };
  int32_t index = -1;
  EXPECT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(slow.Slept(), 5000);
  EXPECT_TRUE(SaveNewRec(Rec("bob", 20260301), index));
  EXPECT_EQ(slow.Slept(), 5000);
}

// A visit ending from outside (on Windows the console closed: the process is ended about 5 s
// later) must still bank its game in that time: a wait for the lock lasts a second at most, so
// the game's own save after it gets its turn within the time left.
TEST_F(DataLockTest, AVisitEndingFromOutsideWaitsForTheLockASecondAtMost) {
  ForeignLock(OwnerRecordText(ProcessId(), HostName() + "-elsewhere", "1"));
  NoteEndSignal();
  int32_t index = 5;
  const int64_t before = clock.Slept();
  EXPECT_FALSE(SaveNewRec(Rec("ann", 20260301), index));
  const int64_t waited = clock.Slept() - before;
  ClearEndSignal();
  EXPECT_LE(waited, 1050);
  EXPECT_GE(waited, 1000);
  EXPECT_EQ(Names(Lock()), std::vector<std::string>{"owner.1"});
}

TEST_F(DataLockTest, OnlyOurOwnLockIsReleasedAndCallsNest) {
  const std::string record = OwnerRecordText(1, HostName() + "-elsewhere", "1");
  ForeignLock(record);
  UnlockData();
  EXPECT_EQ(LockRecord(), record);
  ASSERT_TRUE(RemoveTree(Lock()));

  ASSERT_TRUE(LockData());
  const std::string ours = LockRecord();
  EXPECT_NE(ours.find("pid=" + std::to_string(ProcessId()) + "\n"), std::string::npos);
  ASSERT_TRUE(LockData());  // a caller inside a caller
  UnlockData();
  EXPECT_EQ(LockRecord(), ours);
  UnlockData();
  EXPECT_EQ(EntryKind(Lock()), pkNone);
  EXPECT_EQ(clock.Slept(), 0);
  {
    TDataLock lock;
    EXPECT_TRUE(lock.Held());
    // Should another node have taken it over (believing us dead), its lock is not ours to remove.
    ASSERT_TRUE(ReplaceFile(InLock("owner.2"), record));
  }
  EXPECT_EQ(Names(Lock()), (std::vector<std::string>{"owner.1", "owner.2"}));
}

// The record of a waiter that judged a lock, stalled while that lock went and this one took its
// name, and then placed its claim here: the claim names a record this lock does not hold, so it
// neither keeps the holder from letting go nor stands for the holder when others judge the lock.
TEST_F(DataLockTest, AStalledWaitersClaimHoldsNothing) {
  const std::string elsewhere = HostName() + "-elsewhere";
  const std::string over = "over=0123456789abcdef\n";
  {
    TDataLock lock;
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(ReplaceFile(InLock("owner.2"), OwnerRecordText(1, elsewhere, "1") + over));
  }
  EXPECT_EQ(EntryKind(Lock()), pkNone) << "the holder let go all the same";
  EXPECT_EQ(clock.Slept(), 0);

  // A live holder, and a claim beside it whose writer has ended: the holder is still waited for.
  ForeignLock(OwnerRecordText(1, elsewhere, "1"));
  ASSERT_TRUE(
      ReplaceFile(InLock("owner.2"), OwnerRecordText(0x7FFFFFF0u, HostName(), "1") + over));
  EXPECT_FALSE(LockData());
  EXPECT_EQ(Names(Lock()), (std::vector<std::string>{"owner.1", "owner.2"}));
  EXPECT_EQ(clock.Slept(), 30000);
}

// A holder's record far longer than any holder writes is not read whole: it is no record.
TEST_F(DataLockTest, AnOverlongRecordIsNotReadWhole) {
  ASSERT_TRUE(MakeDir(Lock()));
  {
    TFile file;
    ASSERT_TRUE(file.Open(InLock("owner.1"), omCreate));
    // 64 GB of nothing: a file system without sparse files cannot make it, and the case is moot.
    if (!file.Truncate(int64_t(64) << 30)) GTEST_SKIP() << "no sparse file can be made here";
  }
  int32_t index = -1;
  ASSERT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(clock.Slept(), 3000);
  EXPECT_EQ(EntryKind(Lock()), pkNone);
}

#ifndef _WIN32
// (Linux: another user's files are a matter of permission bits here.)
// A lock left by a process of another user (a sysop who tried the door as root): its record
// cannot be read, so only how long the lock has stood unchanged tells whether it is still in use.
class ForeignUserLockTest : public DataLockTest {
protected:
  void SetUp() override {
    DataLockTest::SetUp();
    ASSERT_TRUE(MakeDir(Lock()));
    ASSERT_TRUE(ReplaceFile(InLock("owner.1"), OwnerRecordText(1, HostName(), "1")));
  }
  void TearDown() override {
    chmod(Lock().c_str(), 0755);
    for (const std::string& name : Names(dir.Dir()))
      if (name.rfind("vexil.lck", 0) == 0) chmod(dir.Path(name).c_str(), 0755);
    DataLockTest::TearDown();
  }
  // The record becomes unreadable to this process, the lock (when lockMode is given) unwritable,
  // and the lock has stood for ageMs.
  bool Foreign(int64_t ageMs, mode_t lockMode = 0755) {
    if (!hold.Ok()) return false;
    chmod(InLock("owner.1").c_str(), 0);
    std::string text;
    if (ReadWholeFile(InLock("owner.1"), text)) return false;
    chmod(Lock().c_str(), lockMode);
    return SetModifiedUtcMs(Lock(), ClockUtcMs() - ageMs);
  }
  // The first writer gets past the lock after waitedMs; the next one does not wait.
  void ExpectClearedAfter(int64_t waitedMs) {
    int32_t index = -1;
    ASSERT_TRUE(SaveNewRec(Rec("ann", 20260301), index));
    EXPECT_EQ(clock.Slept(), waitedMs);
    EXPECT_EQ(EntryKind(Lock()), pkNone);
    ASSERT_TRUE(SaveNewRec(Rec("bob", 20260301), index));
    EXPECT_EQ(clock.Slept(), waitedMs);
  }

  TPermissionsHold hold;
};

TEST_F(ForeignUserLockTest, LeftLongAgoItIsTakenOverAfterOneWait) {
  if (!Foreign(10 * 60 * 1000)) GTEST_SKIP() << "another user's record cannot be made here";
  ExpectClearedAfter(3000);
  EXPECT_EQ(Names(dir.Dir()), std::vector<std::string>{"vexil.dat"});
  EXPECT_EQ(TakeLockNotes(), std::vector<std::string>{});
}

TEST_F(ForeignUserLockTest, WhileItMayBeInUseItIsWaitedFor) {
  // Made a second ago: a live holder may keep it, until it has stood as long as any holder does.
  if (!Foreign(1000)) GTEST_SKIP() << "another user's record cannot be made here";
  ExpectClearedAfter(29000);
}

// A lock this user can neither read nor write into is moved away whole; what cannot be removed of
// it is named for the sysop.
TEST_F(ForeignUserLockTest, OneThatCannotBeWrittenIntoIsMovedAway) {
  if (!Foreign(10 * 60 * 1000, 0555)) GTEST_SKIP() << "another user's lock cannot be made here";
  ExpectClearedAfter(3000);
  std::vector<std::string> names = Names(dir.Dir());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "vexil.dat");
  const std::string aside = names[1];
  EXPECT_EQ(aside.rfind("vexil.lck.", 0), 0u) << aside;
  const std::vector<std::string> notes = TakeLockNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(dir.Path(aside)), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("Remove that as its owner"), std::string::npos) << notes[0];
  EXPECT_EQ(TakeLockNotes(), std::vector<std::string>{});
}

// One that cannot even be moved (a data directory whose sticky bit keeps another user's entries
// in place): refused at once from then on, and named for the sysop with what to do.
TEST_F(ForeignUserLockTest, OneThatCannotBeClearedIsNamedAndRefusedAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's lock takes root";
  if (!Foreign(10 * 60 * 1000, 0555)) GTEST_SKIP() << "another user's lock cannot be made here";
  // The lock and the directory become two other users'; the sticky bit keeps the lock in place.
  const auto giveBack = [&] {
    chown(Lock().c_str(), 0, 0);
    chown(dir.Dir().c_str(), 0, 0);
    chmod(dir.Dir().c_str(), 0700);
  };
  if (chmod(dir.Dir().c_str(), 01777) != 0 || chown(Lock().c_str(), 65533, 65533) != 0 ||
      chown(dir.Dir().c_str(), 65534, 65534) != 0) {
    giveBack();
    GTEST_SKIP() << "ownership cannot be given away here";
  }
  int32_t index = 5;
  EXPECT_FALSE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(clock.Slept(), 3000);
  EXPECT_EQ(LockFailureText().find("the data lock " + Lock() + " cannot be cleared ("), 0u)
      << LockFailureText();
  const std::vector<std::string> notes = TakeLockNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("The data lock " + Lock() + " was left by a process that has ended"),
            std::string::npos)
      << notes[0];
  EXPECT_NE(notes[0].find("Remove it as its owner"), std::string::npos) << notes[0];
  // The next writer of this visit does not wait for it again.
  EXPECT_FALSE(LockData());
  EXPECT_EQ(clock.Slept(), 3000);
  giveBack();
}
#endif

TEST_F(DataLockTest, HaltUnderTheLockReleasesIt) {
  ClearExitProcs();
  SetHaltThrows(true);
  try {
    TDataLock lock;
    ASSERT_TRUE(lock.Held());
    Halt(0);  // as from a key poll during a league exchange
  } catch (const TProgramEnded&) {
  }
  SetHaltThrows(false);
  EXPECT_EQ(EntryKind(Lock()), pkNone);

  // Released normally, the lock leaves nothing on the chain that touches the next holder's lock.
  for (int i = 0; i < 3; ++i) {
    TDataLock lock;
    ASSERT_TRUE(lock.Held());
  }
  const std::string record = OwnerRecordText(1, HostName() + "-elsewhere", "1");
  ForeignLock(record);
  RunExitProcs();
  EXPECT_EQ(LockRecord(), record);
}

TEST_F(DataLockTest, NoLockNoAppend) {
  // A data directory where nothing can be made (here: one that is not there).
  HomeDir = dir.Path("missing") + PathSeparator();
  EXPECT_FALSE(LockData());
  EXPECT_EQ(clock.Slept(), 3000);
  UnlockData();
  int32_t index = 5;
  EXPECT_FALSE(SaveNewRec(Rec("ann", 20260301), index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(clock.Slept(), 6000);
}

// Our 32-bit Windows test runs go through two emulators, where a child process takes minutes to
// start and the test program does not survive this test. Its file and lock code is the 64-bit
// Windows build's, which runs the test.
#if !(defined(_WIN32) && !defined(_WIN64))
// Several nodes at once: separate processes of the helper program beside this test program, so
// only the data lock keeps them apart. Real time passes here.
class ScoresProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(HelperProgram("score_appender")));
    // Where the helper cannot be started (a foreign-architecture build under an emulator that
    // does not follow child processes) there is nothing to test; where starting one takes many
    // seconds (a 32-bit Windows build emulated twice over) sixteen would not end in bounded time.
    TTempDir probeDir;
    if (const std::string why = Helper(probeDir).CannotRun(); !why.empty()) GTEST_SKIP() << why;
  }

  // The helper with that data directory.
  static THelperRun Helper(const TTempDir& dir) { return THelperRun("score_appender", dir.Dir()); }
  // The helper's exit code for its data directory and the rest of its arguments.
  static int Run(const TTempDir& dir, const std::string& args) { return Helper(dir).Run(args); }
  // Starts processes k = 0..n-1 with args(k), then releases them all at the same moment; their
  // exit codes.
  static std::vector<int> Race(const TTempDir& dir, int n,
                               const std::function<std::string(int)>& args) {
    return Helper(dir).Race(n, args);
  }

  static std::vector<TPlayRec> Records(const TTempDir& dir) {
    std::string data;
    EXPECT_TRUE(ReadWholeFile(dir.Path("vexil.dat"), data));
    EXPECT_EQ(data.size() % 64, 0u);
    std::vector<TPlayRec> recs(data.size() / 64);
    std::copy(data.begin(), data.begin() + std::ptrdiff_t(recs.size() * 64),
              reinterpret_cast<char*>(recs.data()));
    return recs;
  }

  // Nothing of the lock and no temporary file is left: only what the test and the helpers wrote.
  static void ExpectOnlyTheScoresLeft(const TTempDir& dir) {
    for (const std::string& name : Names(dir.Dir()))
      EXPECT_TRUE(name == "vexil.dat" || name == "go" || name == "held" ||
                  name.rfind("ready.", 0) == 0)
          << name;
  }
};

TEST_F(ScoresProcessTest, ConcurrentAppendsKeepOneRecordPerPlayerAndBoard) {
  TTempDir dir;
  const std::vector<int> codes = Race(dir, 16, [](int k) { return std::to_string(k); });
  // Every process got the lock for every append (none wrote without it), was alone inside it,
  // and found its record at the index it was given.
  EXPECT_EQ(codes, std::vector<int>(16, 0));

  const std::vector<TPlayRec> recs = Records(dir);
  // The helper tries 4 names (in varying letter case) on 5 boards from every process.
  EXPECT_EQ(recs.size(), 20u);
  std::vector<std::pair<std::string, int32_t>> seen;
  for (const TPlayRec& r : recs) {
    EXPECT_EQ(r.Mark, PlayRecMark);
    std::string name(r.Name());
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name.substr(0, 6), "PLAYER");
    EXPECT_GE(r.BoardDate(), 20260101);
    EXPECT_LE(r.BoardDate(), 20260105);
    // Every field of a record comes from the one process that wrote it.
    EXPECT_EQ(r.Score(), r.GemsCleared() * 1000 + r.BoardDate() % 100);
    EXPECT_EQ(r.Seconds(), r.GemsCleared());
    for (uint8_t e : r.Extra) EXPECT_EQ(e, 0);
    seen.emplace_back(name, r.BoardDate());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  ExpectOnlyTheScoresLeft(dir);
}

// Many nodes waiting on one lock that nobody keeps: one clears it, and they take turns.
TEST_F(ScoresProcessTest, NodesWaitingOnAStaleLockTakeTurns) {
  struct {
    int processes;
    const char* leftover;
  } trials[] = {{8, "ended"}, {8, "things"}, {16, "ended"}, {16, "file"}};
  for (const auto& trial : trials) {
    SCOPED_TRACE(std::to_string(trial.processes) + " on " + trial.leftover);
    TTempDir dir;
    const std::string lock = dir.Path("vexil.lck");
    const std::string leftover = trial.leftover;
    if (leftover == "ended") {
      // A real holder, ended without letting go.
      ASSERT_EQ(Run(dir, "0 die"), 0);
    } else if (leftover == "file") {
      ASSERT_TRUE(ReplaceFile(lock, "x"));
    } else {
      ASSERT_TRUE(MakeDir(lock));
      ASSERT_TRUE(ReplaceFile(lock + PathSeparator() + "junk", "x"));
    }
    ASSERT_NE(EntryKind(lock), pkNone);
    const std::vector<int> codes =
        Race(dir, trial.processes, [](int k) { return std::to_string(k) + " one"; });
    EXPECT_EQ(codes, std::vector<int>(size_t(trial.processes), 0));
    // Every record kept, one for each process's player.
    std::vector<int> players;
    for (const TPlayRec& r : Records(dir)) {
      ASSERT_EQ(r.Name().substr(0, 6), "Player");
      const int k = std::stoi(std::string(r.Name().substr(6)));
      EXPECT_EQ(r.GemsCleared(), k);
      players.push_back(k);
    }
    std::sort(players.begin(), players.end());
    std::vector<int> expected(size_t(trial.processes));
    for (int k = 0; k < trial.processes; ++k) expected[size_t(k)] = k;
    EXPECT_EQ(players, expected);
    ExpectOnlyTheScoresLeft(dir);
  }
}

// A holder that keeps the lock for five seconds: nobody removes its lock or writes meanwhile.
TEST_F(ScoresProcessTest, ALiveHolderIsLeftAlone) {
  TTempDir dir;
  int holder = -1;
  std::thread held([&] { holder = Run(dir, "99 hold 5000"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!FileExists(dir.Path("held")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(FileExists(dir.Path("held")));
  const std::vector<int> codes = Race(dir, 8, [](int k) { return std::to_string(k) + " one"; });
  held.join();
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(codes, std::vector<int>(8, 0));
  EXPECT_EQ(Records(dir).size(), 8u);
  ExpectOnlyTheScoresLeft(dir);
}
#endif

}  // namespace
}  // namespace vexil
