// A view used again (after a reload of unchanged files, or a switch back from the other kind) or
// extended by the records another node appended must be exactly the view BuildView would make
// at that moment. Random runs of everything that
// can change the inputs (another node's append, the caller's own records, a rewrite in place,
// a league state byte, new league records, midnight, the league's settings) interleaved with
// reloads and switches, each view checked against a fresh build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/standings.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/engine/joinleague.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

class ViewReuse : public ::testing::Test {
protected:
  TTempDir dir;
  TFakeClock clock;
  TScopedClock scoped{clock};
  std::mt19937 rng{2026};
  std::vector<TPlayRec> leagueFile;  // what the league's files hold
  bool leagueFileChanged = true;

  void SetUp() override {
    StartEngine();
    clock.SetLocal(2026, 3, 10, 23, 59, 0);
    HomeDir = dir.Dir();
    StartDate = 20260101;
    JoinTestLeague({.from = 20260301});
    CurrentUser = "ann";
    // The league's loader as the league client's: the records kept while the files are unchanged.
    OnLoadLeagueRecs = [this] {
      if (!leagueFileChanged) return false;
      leagueFileChanged = false;
      LeagueRecs = leagueFile;
      LeagueRecCount = int32_t(LeagueRecs.size());
      LeagueRecBBS.assign(LeagueRecs.size(), 0);
      for (size_t i = 0; i < LeagueRecBBS.size(); ++i) LeagueRecBBS[i] = uint16_t(2 + i % 3);
      return true;
    };
  }
  void TearDown() override { StartEngine(); }

  int32_t Pick(int32_t n) { return int32_t(rng() % uint32_t(n)); }

  TPlayRec RandomRec() {
    // Drawn in this order, so that every run plays the same steps.
    const uint8_t outcome = uint8_t(Pick(4));
    const int32_t date = AddDays(20260301, Pick(14) - 4);
    const int32_t score = Pick(5) * 100;  // equal scores, so the ties are ranked too
    const uint16_t seconds = uint16_t(Pick(3));
    std::string name(1, char('A' + Pick(6)));
    name += Pick(2) ? "nn" : "NN";
    return PlayRec({.name = name, .date = date, .score = score, .outcome = outcome,
                    .seconds = seconds});
  }

  void Append(const TPlayRec& rec) {
    std::ofstream(dir.Path("vexil.dat"), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }

  // The view in place against a fresh build of the same kind.
  int32_t checked = 0;        // views checked
  int32_t dayRead = 20260301;  // the board date a step read last

  void ExpectFresh(const std::string& step) {
    // Put in place to hold as it is: nothing has to be built again before it is read.
    ASSERT_TRUE(ViewHolds()) << step;
    const std::vector<uint8_t> marks = CallerRecsOfView();
    std::vector<TPlayRec> recs;
    for (size_t i = 0; i < ViewRecs.size(); ++i) recs.push_back(ViewRecs[i]);
    const std::vector<uint16_t> bbs = ViewBBS;
    // The day a step read last, read again: the stretch handed out then is no longer this one's.
    const TIdxArr day = ViewOrder.Dates(dayRead, dayRead).Copy();
    // The view in place, with the days read so far ranked and the rest as met, read whole.
    const TIdxArr order = ViewOrder.All().Copy();
    const int32_t count = ViewCount;
    // The fresh build is left in place as built, its days unranked, for the steps that follow;
    // its ranking order is the total order of its visible records sorted plainly.
    BuildView(LeagueView);
    TIdxArr freshOrder;
    for (int32_t i = 0; i < ViewCount; ++i)
      if (IsVisibleRec(i, Today())) freshOrder.push_back(i);
    std::sort(freshOrder.begin(), freshOrder.end(), ViewBefore);
    ASSERT_EQ(count, ViewCount) << step;
    ASSERT_EQ(recs.size(), ViewRecs.size()) << step;
    for (size_t i = 0; i < recs.size(); ++i)
      ASSERT_EQ(std::memcmp(&recs[i], &ViewRecs[i], sizeof(TPlayRec)), 0) << step << " #" << i;
    ASSERT_EQ(bbs, ViewBBS) << step;
    ASSERT_EQ(order, freshOrder) << step;
    TIdxArr freshDay;
    for (const int32_t index : freshOrder)
      if (ViewRecs[size_t(index)].BoardDate() == dayRead) freshDay.push_back(index);
    ASSERT_EQ(day, freshDay) << step << ", the day read last";
    // The caller's marks of the view reused are those a build makes.
    ASSERT_EQ(marks, CallerRecsOfView()) << step;
    ++checked;
  }
};

TEST_F(ViewReuse, AReusedViewIsTheFreshOne) {
  for (int32_t i = 0; i < 40; ++i) Append(RandomRec());
  for (int32_t i = 0; i < 200; ++i) leagueFile.push_back(RandomRec());
  for (int32_t step = 0; step < 3000; ++step) {
    std::string what;
    // A view is put in place by a reload, or by a switch of kind; a change in memory alone leaves
    // the one in place as it was (it is not rebuilt by itself).
    const bool kindBefore = LeagueView;
    bool placed = false;
    switch (Pick(14)) {
      case 0: what = "another node's append"; Append(RandomRec()); break;
      case 1: {
        what = "the caller's own new record";
        int32_t index;
        TPlayRec rec = RandomRec();
        rec.SetName("Ann");
        SaveNewRec(rec, index);
        break;
      }
      case 2: {
        what = "a rewrite in place";
        if (LocalCount > 0) {
          TPlayRec rec = RandomRec();
          RewriteRec(Pick(LocalCount), rec);
        }
        break;
      }
      case 3:
        what = "a league state byte";
        if (LocalCount > 0) SetUploadState(Pick(LocalCount), uint8_t(1 + Pick(2)));
        break;
      case 4:
        what = "new league records";
        leagueFile[size_t(Pick(int32_t(leagueFile.size())))] = RandomRec();
        if (Pick(2)) leagueFile.push_back(RandomRec());
        leagueFileChanged = true;
        break;
      case 5: what = "midnight"; clock.Advance(Pick(3) * 60 * 1000); break;
      case 6: what = "the league's first date"; LeagueFrom = AddDays(20260301, Pick(5) - 2); break;
      case 7: what = "this BBS only"; LocalOnly = Pick(3) == 0; break;
      case 8: what = "the league view"; SetLeagueView(true); break;
      case 9: what = "this BBS's view"; LocalView(); break;
      case 10: what = "a date's view"; ViewForDate(AddDays(20260301, Pick(14) - 4)); break;
      case 11:
        what = "a day's winner read";
        dayRead = AddDays(20260301, Pick(14) - 4);
        DayWinner(dayRead);
        break;
      default:
        what = "a reload";
        LoadScores();
        placed = true;
        break;
    }
    if (!placed && LeagueView == kindBefore) continue;
    ExpectFresh(what + " at step " + std::to_string(step));
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(checked, 500);
}

// The view reads the records where they are held, so what tells a kept table that the view is
// unchanged is its version: the same after a reload of unchanged files and a switch there and
// back, another after every build, every append taken in, every change of the records in memory
// and every change of what the view is made for.
TEST_F(ViewReuse, TheViewsVersionChangesWithItsRecords) {
  for (int32_t i = 0; i < 40; ++i) Append(RandomRec());
  ASSERT_TRUE(LoadScores());
  uint64_t version = ViewVersion();
  std::vector<uint64_t> seen{version};
  // Whether the version differs from the last one, and when it does that it is new.
  const auto changed = [&] {
    const uint64_t now = ViewVersion();
    const bool differs = now != version;
    if (differs) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << "a version again";
    }
    version = now;
    seen.push_back(now);
    return differs;
  };
  ASSERT_TRUE(LoadScores());
  EXPECT_FALSE(changed()) << "a reload of unchanged files";
  SetUploadState(3, 2);
  EXPECT_TRUE(changed()) << "a league state byte set in memory";
  ASSERT_TRUE(LoadScores());
  EXPECT_FALSE(changed()) << "the reload after it";
  Append(RandomRec());
  ASSERT_TRUE(LoadScores());
  EXPECT_TRUE(changed()) << "another node's append";
  BuildView(LeagueView);
  EXPECT_TRUE(changed()) << "a build";
  ScoresChanged();
  EXPECT_TRUE(changed()) << "a change noted";
  CurrentUser = "bob";
  EXPECT_TRUE(changed()) << "another caller";
  clock.Advance(120 * 1000);
  EXPECT_TRUE(changed()) << "midnight";
  LeagueBBSNames = {"", "Home", "Two"};
  EXPECT_TRUE(changed()) << "a BBS named";
  const uint64_t local = ViewVersion();
  SetLeagueView(true);
  EXPECT_TRUE(changed()) << "the league's view";
  LocalView();
  EXPECT_EQ(ViewVersion(), local) << "this BBS's view again, as it was";
  ASSERT_TRUE(LoadScores());
  EXPECT_EQ(ViewVersion(), local) << "a reload of unchanged files";
}

}  // namespace
}  // namespace vexil
