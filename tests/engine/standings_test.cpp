#include "engine/standings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "support/engine/leaguerecs.h"
#include "support/engine/playrec.h"
#include "support/engine/standings_reference.h"
#include "support/fakeclock.h"

namespace vexil {
namespace {

TPlayRec Game(std::string_view name, int32_t date, int32_t score, uint16_t seconds = 100,
              int32_t played = 0) {
  return PlayRec({.name = name, .date = date, .score = score, .played = played, .outcome = 1,
                  .seconds = seconds});
}

// Today is 2026-03-07 on a fake clock; views are built by the real view builder from records
// set in memory.
class StandingsTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    StartEngine();
    BuildView(false);
  }

  static void LocalViewOf(std::vector<TPlayRec> recs) {
    LocalRecs = std::move(recs);
    LocalCount = int32_t(LocalRecs.size());
    BuildView(false);
  }

  // Every record a league record of the given BBS; this BBS is number 1.
  static void LeagueViewOf(const std::vector<std::pair<uint16_t, TPlayRec>>& recs) {
    LocalRecs.clear();
    LocalCount = 0;
    FillLeagueRecs(recs);
    LeagueID = 7;
    LeagueFrom = 20200101;
    LeagueBBS = 1;
    BuildView(true);
  }

  static const TStand* RowOf(const TStandArr& rows, std::string_view name, uint16_t bbs = 0) {
    for (const TStand& s : rows)
      if (s.Name == name && s.BBS == bbs) return &s;
    return nullptr;
  }

  TFakeClock clock{int64_t(CivilToDayNumber(2026, 3, 7)) * MsPerDay + MsPerDay / 2};
  TScopedClock scoped{clock};
};

TEST_F(StandingsTest, EmptyView) {
  StartDate = 20260101;
  for (bool league : {false, true}) {
    if (league) LeagueViewOf({});
    SCOPED_TRACE(league ? "league view" : "local view");
    TIdxArr idx{1, 2};
    TStandArr rows(2);
    TMonthChampArr champs(1);
    EXPECT_EQ(FindDayStart(20260301), -1);
    EXPECT_EQ(DayWinner(20260301), -1);
    DayRanking(20260301, idx);
    EXPECT_TRUE(idx.empty());
    EXPECT_EQ(DayEntrants(20260301), 0);
    EXPECT_FALSE(IWonDay(20260301));
    AllTimeStandings(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(MyStandingRank(rows), 0);
    MonthChamps(champs);
    EXPECT_TRUE(champs.empty());
    EXPECT_EQ(FirstViewDate(), league ? 20260307 : 20260101);
  }
}

TEST_F(StandingsTest, FindDayStartFindsTheFirstRecordOfTheDate) {
  // Layouts of board dates (one record each, scores falling within a date) chosen so that the
  // search first lands on the second or the third record of the wanted date.
  struct {
    std::vector<int32_t> days;
    int32_t wanted;
    int32_t start;
  } cases[] = {
      {{1, 2, 2, 2, 3}, 2, 1},     // lands on the second of three
      {{2, 2, 2, 3, 3}, 2, 0},     // lands on the third
      {{1, 1, 1, 2, 2, 2, 3}, 2, 3},
      {{1, 3, 3, 3}, 2, -1},       // between two dates
      {{1, 3, 3, 3}, 4, -1},       // after the last
      {{1, 3, 3, 3}, 3, 1},
  };
  for (const auto& c : cases) {
    std::vector<TPlayRec> recs;
    int32_t score = 100000;
    for (int32_t d : c.days) {
      recs.push_back(Game("P" + std::to_string(score), 20260300 + d, score));
      --score;
    }
    LocalViewOf(recs);
    EXPECT_EQ(FindDayStart(20260300 + c.wanted), c.start) << c.wanted;
    TIdxArr ranking;
    DayRanking(20260300 + c.wanted, ranking);
    TIdxArr expected;
    for (size_t i = 0; i < c.days.size(); ++i)
      if (c.days[i] == c.wanted) expected.push_back(int32_t(i));
    EXPECT_EQ(ranking, expected);
    EXPECT_EQ(DayEntrants(20260300 + c.wanted), int32_t(expected.size()));
    EXPECT_EQ(DayWinner(20260300 + c.wanted), expected.empty() ? -1 : expected[0]);
  }
}

TEST_F(StandingsTest, DayRankingFollowsTheViewOrder) {
  // Best score first, then fewer seconds, then the earlier day of play, then the name.
  LocalViewOf({Game("Dee", 20260305, 500, 90), Game("Cat", 20260305, 900, 50),
               Game("Bob", 20260305, 500, 90, 20260306), Game("Ann", 20260305, 500, 80),
               Game("Eve", 20260305, 500, 90), Game("Zed", 20260306, 9999)});
  TIdxArr ranking;
  DayRanking(20260305, ranking);
  EXPECT_EQ(ranking, (TIdxArr{1, 3, 0, 4, 2}));
  EXPECT_EQ(DayWinner(20260305), 1);
}

TEST_F(StandingsTest, OwnRecordsAndTheDayWon) {
  CurrentUser = "Ann";
  // Local view: the name alone decides, letter case aside.
  LocalViewOf({Game("ANN", 20260305, 900), Game("Bob", 20260305, 100), Game("Annie", 20260306, 5)});
  EXPECT_TRUE(IsMine(0));
  EXPECT_FALSE(IsMine(1));
  EXPECT_FALSE(IsMine(2));
  EXPECT_FALSE(IsMine(-1));
  EXPECT_FALSE(IsMine(3));
  EXPECT_TRUE(IWonDay(20260305));
  EXPECT_FALSE(IWonDay(20260306));

  // League view: an Ann of another BBS is someone else, and her win is not ours.
  LeagueViewOf({{2, Game("Ann", 20260305, 900)}, {1, Game("ann", 20260305, 100)}});
  EXPECT_FALSE(IsMine(0));
  EXPECT_TRUE(IsMine(1));
  EXPECT_FALSE(IWonDay(20260305));
  TStandArr rows;
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(MyStandingRank(rows), 2);
}

TEST_F(StandingsTest, RowsSumTheRecords) {
  TPlayRec a = Game("Ann", 20260302, 700);
  a.SetGemsCleared(40);
  a.BestChain = 3;
  a.Flags = 2;
  a.Outcome = 1;
  TPlayRec b = Game("ann", 20260303, 900);
  b.SetGemsCleared(65535);
  b.BestChain = 5;
  b.Flags = 1;  // well emptied: no Flash gem
  b.Outcome = 3;
  TPlayRec c = Game("ANN", 20260304, 900);  // the same best again, later
  c.BestChain = 4;
  c.Outcome = 0;
  LocalViewOf({b, Game("Bob", 20260302, 800), a, c});
  TStandArr rows;
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 2u);
  const TStand& ann = rows[0];
  EXPECT_EQ(ann.Name, "Ann");  // spelled as her earliest board date, not as the file's first
  EXPECT_EQ(ann.Total, 2500);
  EXPECT_EQ(ann.Games, 3);
  EXPECT_EQ(ann.DaysWon, 2);  // Bob beat her on the 2nd
  EXPECT_EQ(ann.Best, 900);
  EXPECT_EQ(ann.BestDate, 20260303);
  EXPECT_EQ(ann.Gems, 40 + 65535);
  EXPECT_EQ(ann.BestChain, 5);
  EXPECT_EQ(ann.FlashCount, 1);
  EXPECT_EQ(ann.Completed, 1);
  EXPECT_EQ(rows[1].Name, "Bob");
  EXPECT_EQ(rows[1].DaysWon, 1);

  BuildStandings(rows, 20260304, 20260302);
  EXPECT_TRUE(rows.empty());
}

TEST_F(StandingsTest, TiesGoByGamesThenByFirstAppearance) {
  LocalViewOf({
      Game("Many", 20260301, 300), Game("Many", 20260302, 300),     // 600 in two games
      Game("Late", 20260303, 600),                                  // 600 in one, first on the 3rd
      Game("Low", 20260302, 600), Game("High", 20260302, 600, 10),  // same date: High ranks first
      Game("Top", 20260304, 5000),
  });
  TStandArr rows;
  AllTimeStandings(rows);
  std::vector<std::string> names;
  for (const TStand& s : rows) names.push_back(s.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Top", "High", "Low", "Late", "Many"}));
}

TEST_F(StandingsTest, Streaks) {
  // Played the 3rd, 4th and 6th (the 4th twice, once as a make-up played later).
  const std::vector<TPlayRec> recs = {Game("Ann", 20260303, 10), Game("Ann", 20260304, 10),
                                       Game("Ann", 20260304, 5, 100, 20260305),
                                       Game("Ann", 20260306, 10)};
  struct {
    int32_t today;
    int32_t first, last;
    int32_t longest, run, current;
  } cases[] = {
      {20260307, 0, 99999999, 2, 1, 1},
      {20260308, 0, 99999999, 2, 1, 0},
      {20260306, 0, 99999999, 2, 1, 1},
      {20260307, 20260304, 20260331, 1, 1, 1},  // the run counts only dates in the range
      {20260305, 0, 99999999, 2, 2, 2},         // the 6th not yet in the view
  };
  for (const auto& c : cases) {
    clock.SetLocal(c.today / 10000, c.today / 100 % 100, c.today % 100, 12);
    LocalViewOf(recs);
    TStandArr rows;
    BuildStandings(rows, c.first, c.last);
    ASSERT_EQ(rows.size(), 1u) << c.today;
    EXPECT_EQ(rows[0].LongestStreak, c.longest) << c.today << " " << c.first;
    EXPECT_EQ(rows[0].RunStreak, c.run) << c.today << " " << c.first;
    EXPECT_EQ(rows[0].CurrentStreak, c.current) << c.today << " " << c.first;
  }
}

TEST_F(StandingsTest, PlayersAreNamePerBBS) {
  LeagueViewOf({{2, Game("ann", 20260301, 100)},
                {1, Game("Ann", 20260302, 300)},
                {2, Game("ANN", 20260303, 50)},
                {3, Game("Anne", 20260303, 10)}});
  TStandArr rows;
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "Ann");
  EXPECT_EQ(rows[0].BBS, 1);
  EXPECT_EQ(rows[1].Name, "ann");  // spelled as its first record
  EXPECT_EQ(rows[1].BBS, 2);
  EXPECT_EQ(rows[1].Games, 2);
  EXPECT_EQ(rows[2].Name, "Anne");

  // The same records in the local view are one player.
  LocalViewOf(LeagueRecs);
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "ann");
  EXPECT_EQ(rows[0].Games, 3);
  EXPECT_EQ(rows[0].BBS, 0);
}

TEST_F(StandingsTest, DaysWonTakeTheWholeLeague) {
  TPlayRec unfinished = Game("Ann", 20260306, 800);
  unfinished.Outcome = 0;
  LeagueViewOf({{1, unfinished}, {1, Game("Bob", 20260306, 700)}, {2, Game("Cat", 20260305, 900)},
                {1, Game("Bob", 20260305, 899)}});
  TStandArr rows;
  AllTimeStandings(rows);
  EXPECT_EQ(RowOf(rows, "Ann", 1)->DaysWon, 1);
  EXPECT_EQ(RowOf(rows, "Bob", 1)->DaysWon, 0);  // Cat of BBS 2 took the 5th
  EXPECT_EQ(RowOf(rows, "Cat", 2)->DaysWon, 1);
}

TEST_F(StandingsTest, PlayedAheadRecordsCountNowhere) {
  CurrentUser = "Ann";
  LocalViewOf({Game("Ann", 20260310, 99999, 100, 20260301), Game("Bob", 20260306, 10)});
  EXPECT_EQ(DayEntrants(20260310), 0);
  TStandArr rows;
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(MyStandingRank(rows), 0);
  TMonthChampArr champs;
  MonthChamps(champs);
  ASSERT_EQ(champs.size(), 1u);
  EXPECT_EQ(champs[0].Name, "Bob");
}

TEST_F(StandingsTest, MonthChampions) {
  LeagueViewOf({{2, Game("Cat", 20260115, 400)},
                {1, Game("Ann", 20260110, 300)}, {1, Game("Ann", 20260111, 100)},
                {3, Game("Dan", 20260305, 50)},
                {1, Game("Bob", 20260301, 20)}, {1, Game("Bob", 20260302, 20)}});
  TMonthChampArr champs;
  MonthChamps(champs);
  ASSERT_EQ(champs.size(), 2u);
  // January: 400 each; Cat in one game beats Ann's two.
  EXPECT_EQ(champs[0].Month, 202601);
  EXPECT_EQ(champs[0].Name, "Cat");
  EXPECT_EQ(champs[0].BBS, 2);
  EXPECT_EQ(champs[0].Total, 400);
  EXPECT_EQ(champs[0].Games, 1);
  EXPECT_EQ(champs[0].Players, 2);
  // March, the month so far.
  EXPECT_EQ(champs[1].Month, 202603);
  EXPECT_EQ(champs[1].Name, "Dan");
  EXPECT_EQ(champs[1].Players, 2);
}

TEST_F(StandingsTest, TopScores) {
  LocalViewOf({Game("A", 20260301, 500), Game("B", 20260302, 900), Game("C", 20260302, 500),
               Game("D", 20260303, 700), Game("E", 20260304, 500)});
  TIdxArr top{42};
  TopScores(top, 3);
  EXPECT_EQ(top, (TIdxArr{1, 3, 0}));  // of the equal 500s the earliest board date
  TopScores(top, 10);
  EXPECT_EQ(top, (TIdxArr{1, 3, 0, 2, 4}));
  TopScores(top, 0);
  EXPECT_TRUE(top.empty());
}

// A league file can hold more games of one player than any real BBS: the gem sum stops at the
// largest 32-bit number instead of wrapping.
TEST_F(StandingsTest, GemsStopAtTheLargestSum) {
  TPlayRec rec = Game("Ann", 20260301, 5);
  rec.SetGemsCleared(65535);
  LeagueViewOf(std::vector<std::pair<uint16_t, TPlayRec>>(32769, {2, rec}));
  TStandArr rows;
  AllTimeStandings(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Games, 32769);
  EXPECT_EQ(rows[0].Gems, INT32_MAX);
}

TEST_F(StandingsTest, FirstViewDate) {
  StartDate = 20260201;
  LocalViewOf({Game("A", 20260301, 5)});
  EXPECT_EQ(FirstViewDate(), 20260201);
  LocalViewOf({Game("A", 20260115, 5)});
  EXPECT_EQ(FirstViewDate(), 20260115);
  LeagueViewOf({{2, Game("A", 20251231, 5)}});
  EXPECT_EQ(FirstViewDate(), 20251231);
}

// A random view of 6,000 records, a league view for odd seeds, from 2025-12-01 to 2026-03-31 (the
// last days are played ahead).
TRandomViewSpec RandomSpec(uint64_t seed) {
  TRandomViewSpec spec;
  spec.Seed = seed;
  spec.Records = 6000;
  spec.Players = 300;
  spec.BBSes = 4;
  spec.FirstDate = 20251201;
  spec.Days = 121;
  spec.League = seed % 2 == 1;
  return spec;
}

// The records of the view in place become the records held (LocalRecs, or the league's for a
// league view), at the same indices, for the view builder to build the same view from.
void HoldViewRecords() {
  std::vector<TPlayRec> recs;
  for (size_t i = 0; i < ViewRecs.size(); ++i) recs.push_back(ViewRecs[i]);
  if (LeagueView) {
    LocalRecs.clear();
    LocalCount = 0;
    LeagueRecs = recs;
    LeagueRecBBS = ViewBBS;
    LeagueRecCount = int32_t(recs.size());
  } else {
    LocalRecs = recs;
    LocalCount = int32_t(recs.size());
  }
}

void ExpectSameChamps(const TMonthChampArr& fast, const TMonthChampArr& plain) {
  ASSERT_EQ(fast.size(), plain.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    EXPECT_EQ(fast[i].Month, plain[i].Month);
    EXPECT_EQ(fast[i].Name, plain[i].Name);
    EXPECT_EQ(fast[i].BBS, plain[i].BBS);
    EXPECT_EQ(fast[i].Total, plain[i].Total);
    EXPECT_EQ(fast[i].Games, plain[i].Games);
    EXPECT_EQ(fast[i].Players, plain[i].Players);
  }
}

void ExpectSameStand(const TStand& a, const TStand& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.BBS, b.BBS);
  EXPECT_EQ(a.Total, b.Total);
  EXPECT_EQ(a.Games, b.Games);
  EXPECT_EQ(a.DaysWon, b.DaysWon);
  EXPECT_EQ(a.Best, b.Best);
  EXPECT_EQ(a.BestDate, b.BestDate);
  EXPECT_EQ(a.Gems, b.Gems);
  EXPECT_EQ(a.BestChain, b.BestChain);
  EXPECT_EQ(a.FlashCount, b.FlashCount);
  EXPECT_EQ(a.Completed, b.Completed);
  EXPECT_EQ(a.LongestStreak, b.LongestStreak);
  EXPECT_EQ(a.CurrentStreak, b.CurrentStreak);
  EXPECT_EQ(a.LastDay, b.LastDay);
  EXPECT_EQ(a.RunStreak, b.RunStreak);
  }

// The fast forms against the plain ones on random views: every row, every field, every order.
TEST_F(StandingsTest, SameAnswersAsThePlainForms) {
  auto expectSameRows = [](const TStandArr& fast, const TStandArr& plain, const char* what) {
    ASSERT_EQ(fast.size(), plain.size()) << what;
    for (size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE(std::string(what) + " row " + std::to_string(i) + " " + plain[i].Name);
      ExpectSameStand(fast[i], plain[i]);
      if (::testing::Test::HasFailure()) return;
    }
  };

  clock.SetLocal(2026, 3, 20, 12);
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const TRandomViewSpec spec = RandomSpec(seed);
    MakeRandomView(spec);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_GT(ViewOrder.size(), 5000u);
    ASSERT_LT(ViewOrder.size(), ViewRecs.size());

    TStandArr fast, plain;
    AllTimeStandings(fast);
    PlainAllTimeStandings(plain);
    expectSameRows(fast, plain, "all time");

    const std::pair<int32_t, int32_t> ranges[] = {
        {20260101, 20260131}, {20260301, 20260331}, {20251215, 20260210},
        {20260110, 20260110}, {20260400, 20260499}, {20260200, 20260100}};
    for (const auto& [first, last] : ranges) {
      BuildStandings(fast, first, last);
      PlainBuildStandings(plain, first, last);
      expectSameRows(fast, plain, (std::to_string(first) + ".." + std::to_string(last)).c_str());
    }

    // With the players of the all-time build above, and from the names alone once the view
    // is no longer the one that build counted.
    TMonthChampArr plainChamps;
    PlainMonthChamps(plainChamps);
    for (const bool afterAllTime : {true, false}) {
      SCOPED_TRACE(afterAllTime ? "month champions after the all-time standings"
                                : "month champions alone");
      if (!afterAllTime) ScoresChanged();
      TMonthChampArr fastChamps;
      MonthChamps(fastChamps);
      ExpectSameChamps(fastChamps, plainChamps);
    }

    TIdxArr fastIdx, plainIdx;
    for (int32_t n : {1, 10, 250}) {
      TopScores(fastIdx, n);
      PlainTopScores(plainIdx, n);
      EXPECT_EQ(fastIdx, plainIdx) << n;
    }
    for (int32_t d = AddDays(spec.FirstDate, -2); d <= 20260402; d = AddDays(d, 1)) {
      ASSERT_EQ(FindDayStart(d), PlainFindDayStart(d)) << d;
      DayRanking(d, fastIdx);
      PlainDayRanking(d, plainIdx);
      ASSERT_EQ(fastIdx, plainIdx) << d;
      ASSERT_EQ(DayEntrants(d), int32_t(plainIdx.size())) << d;
    }
    if (HasFailure()) return;
  }
}

// A built view ranks each day when something first reads it: whichever query comes first on a
// fresh view, over a day, a month or the whole view, it answers as the plain form does over
// the whole ranking order. The random records come in no date order, as after years of make-ups.
TEST_F(StandingsTest, EachQueryRanksWhatItReads) {
  clock.SetLocal(2026, 3, 20, 12);
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const TRandomViewSpec spec = RandomSpec(seed);
    MakeRandomView(spec);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<int32_t> dates;
    for (int32_t d = AddDays(spec.FirstDate, -1); d <= 20260401; d = AddDays(d, 1))
      dates.push_back(d);
    const std::pair<int32_t, int32_t> ranges[] = {
        {20260301, 20260331}, {20251215, 20260210}, {20260110, 20260110}};
    std::vector<TIdxArr> plainDays(dates.size());
    for (size_t k = 0; k < dates.size(); ++k) PlainDayRanking(dates[k], plainDays[k]);
    std::vector<TStandArr> plainRanges;
    for (const auto& [first, last] : ranges) {
      plainRanges.emplace_back();
      PlainBuildStandings(plainRanges.back(), first, last);
    }
    TStandArr plainAll;
    PlainAllTimeStandings(plainAll);
    TMonthChampArr plainChamps;
    PlainMonthChamps(plainChamps);
    TIdxArr plainTop;
    PlainTopScores(plainTop, 3000);

    const bool league = LeagueView;
    HoldViewRecords();
    const auto fresh = [league] { BuildView(league); };
    const auto sameRows = [](const TStandArr& fast, const TStandArr& plain) {
      ASSERT_EQ(fast.size(), plain.size());
      for (size_t i = 0; i < fast.size(); ++i) ExpectSameStand(fast[i], plain[i]);
    };

    fresh();
    for (size_t k = 0; k < dates.size(); k += 3) {
      const int32_t winner = plainDays[k].empty() ? -1 : plainDays[k].front();
      ASSERT_EQ(DayWinner(dates[k]), winner) << dates[k];
    }
    for (size_t r = 0; r < std::size(ranges); ++r) {
      TStandArr rows;
      BuildStandings(rows, ranges[r].first, ranges[r].second);
      SCOPED_TRACE("range " + std::to_string(ranges[r].first));
      sameRows(rows, plainRanges[r]);
    }
    fresh();
    TMonthChampArr champs;
    MonthChamps(champs);
    ExpectSameChamps(champs, plainChamps);
    fresh();
    TIdxArr top;
    TopScores(top, 3000);
    EXPECT_EQ(top, plainTop);
    fresh();
    TStandArr all;
    AllTimeStandings(all);
    sameRows(all, plainAll);
    fresh();
    for (size_t k = 0; k < dates.size(); ++k) {
      TIdxArr day;
      DayRanking(dates[k], day);
      ASSERT_EQ(day, plainDays[k]) << dates[k];
    }
    if (HasFailure()) return;
  }
}

// The caller's own row, worked out from the caller's records alone, is the row the whole
// standings give the caller: in this BBS's view and the league's, for callers who play often,
// rarely, under other letter case, on another BBS of the league or not at all.
TEST_F(StandingsTest, MyStandingIsTheCallersRowOfTheWholeStandings) {
  clock.SetLocal(2026, 3, 20, 12);
  const std::pair<int32_t, int32_t> ranges[] = {
      {0, 99999999}, {20260101, 20260131}, {20260301, 20260331}, {20260110, 20260110},
      {20260200, 20260100}};
  // built: the same records in a view built by the view builder from the records held, which
  // marks the caller's records as it reads them; else installed with records of its own (and
  // marked again for each caller, as the view holds for the caller it was made for).
  for (const bool built : {false, true}) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      MakeRandomView(RandomSpec(seed));
      if (built) HoldViewRecords();
      for (const char* user : {"Ann", "aNN", "Bob1", "The Sysop20", "Nobody Here", ""}) {
        for (uint16_t bbs : {1, 2}) {
          CurrentUser = user;
          LeagueBBS = bbs;
          if (built) {
            BuildView(LeagueView);
            ASSERT_EQ(CallerRecsOfView().size(), ViewRecs.size());
          }
          for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(std::string(built ? "built" : "installed") + " seed " +
                         std::to_string(seed) + " " + user + " bbs " + std::to_string(bbs) + " " +
                         std::to_string(first) + ".." + std::to_string(last));
            // The caller's row first, while the built view has ranked no day yet.
            TStand mine;
            const bool found = MyStanding(mine, first, last);
            TStandArr rows;
            BuildStandings(rows, first, last);
            const int32_t rank = MyStandingRank(rows);
            ASSERT_EQ(found, rank > 0);
            ExpectSameStand(mine, rank > 0 ? rows[size_t(rank - 1)] : TStand{});
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexil
