// The tables that find rows through an index give, line for line and field for field, what the
// plain search through the rows gives, on random views full of the corners of name matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/bbsvs.h"
#include "menus/records.h"
#include "menus/sbtables.h"
#include "menus_fixture.h"
#include "support/menus/scoreboard_reference.h"
#include "support/engine/standings_reference.h"

namespace vexil {
namespace {

struct TListState {
  std::string title, subtitle, header;
  std::vector<std::string> lines;
  std::vector<uint8_t> attrs;
  int32_t own = -1;
};

template <typename F>
TListState Built(F build) {
  ClearBoardList();
  build();
  return {ListTitle, ListSubtitle, ListHeader, ListLines, ListAttrs, ListOwnLine};
}

// Compares two tables; a differing line is reported with its first differing column.
void ExpectSame(const TListState& fast, const TListState& plain, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(fast.title, plain.title);
  EXPECT_EQ(fast.subtitle, plain.subtitle);
  EXPECT_EQ(fast.header, plain.header);
  EXPECT_EQ(fast.own, plain.own);
  EXPECT_EQ(fast.attrs, plain.attrs);
  ASSERT_EQ(fast.lines.size(), plain.lines.size());
  for (size_t i = 0; i < fast.lines.size(); ++i) {
    if (fast.lines[i] == plain.lines[i]) continue;
    size_t column = 0;
    while (column < fast.lines[i].size() && column < plain.lines[i].size() &&
           fast.lines[i][column] == plain.lines[i][column])
      ++column;
    ADD_FAILURE() << "line " << i << " differs from column " << column + 1 << ":\n  fast:  "
                  << fast.lines[i] << "\n  plain: " << plain.lines[i];
  }
}

// The league's BBS table: names that differ only in case, one with "The " in front that sorts
// apart from how it shows, hidden ones, gaps, and this BBS listed, hidden or missing.
void SetLeagueTable(int32_t variant) {
  LeagueBBSNames = {"", "Home Base", "home base", "The Zebra Crossing Bulletin Board", "",
                    "Apple", "Hidden", "apple"};
  LeagueBBSHidden = {false, false, false, false, false, false, true, false};
  LeagueBBS = uint16_t(variant % 3 == 0 ? 1 : variant % 3 == 1 ? 6 : 12);
}

class PlainForms : public TTablesTest {
protected:
  void MakeView(uint64_t seed, bool league) {
    TRandomViewSpec spec;
    spec.Seed = seed;
    spec.Records = 3000;
    spec.Players = 150;
    spec.BBSes = 9;  // records of BBSes 1 to 9: listed, hidden, unlisted
    spec.FirstDate = 20260901;
    spec.Days = 140;  // past today: records played ahead stay out of the view
    spec.League = league;
    JoinLeague();
    SetLeagueTable(int32_t(seed));
    MakeRandomView(spec);
  }
};

TEST_F(PlainForms, BbsVsBbs) {
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    MakeView(seed, true);
    CurrentUser = seed % 2 ? "aNN" : "Bob";
    for (const int32_t month : {202608, 202609, 202610, 202611, 202612, 202701, 202702}) {
      ExpectSame(Built([&] { BbsVsBbsTable(month); }), Built([&] { PlainBbsVsBbsTable(month); }),
                 "seed " + std::to_string(seed) + " month " + std::to_string(month));
    }
  }
}

TEST_F(PlainForms, KindRecords) {
  for (uint64_t seed = 11; seed <= 16; ++seed) {
    for (const bool league : {true, false}) {
      MakeView(seed, league);
      CurrentUser = seed % 2 ? "ann" : "BOBBY";
      for (int32_t kind = bkClassic; kind <= bkCanyon; ++kind) {
        const TListState fast = Built([&] { KindRecordsTable(kind); });
        ExpectSame(fast, Built([&] { PlainKindRecordsTable(kind); }),
                   "seed " + std::to_string(seed) + (league ? " league" : " local") + " kind " +
                       std::to_string(kind));
        EXPECT_GT(fast.lines.size(), 9u) << "a table with the caller's numbers";
      }
    }
  }
}

TEST_F(PlainForms, BbsCounts) {
  for (uint64_t seed = 21; seed <= 24; ++seed) {
    for (const bool league : {true, false}) {
      MakeView(seed, league);
      for (int32_t date = 20260901; date <= 20261214; date = AddDays(date, 7)) {
        TIdxArr day;
        DayRanking(date, day);
        EXPECT_EQ(CountDistinctBBS(day), PlainCountDistinctBBS(day)) << date;
      }
      const TIdxArr all = ViewOrder.All().Copy();
      EXPECT_EQ(CountDistinctBBS(all), PlainCountDistinctBBS(all));
      TStandArr rows;
      for (const int32_t month : {202609, 202611}) {
        BuildStandings(rows, month * 100 + 1, month * 100 + 31);
        EXPECT_EQ(CountStandBBS(rows), PlainCountStandBBS(rows)) << month;
      }
    }
  }
}

}  // namespace
}  // namespace vexil
