#include "menus/sblines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

using LineList = TTablesTest;

TEST_F(LineList, ClearAndAdd) {
  ListTitle = "t";
  ListSubtitle = "s";
  ListHeader = "h";
  AddBoardLine("one", 7);
  AddBoardLine("two", 31);
  ListOwnLine = 1;
  EXPECT_EQ(ListCount, 2);
  EXPECT_EQ(ListLines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ListAttrs, (std::vector<uint8_t>{7, 31}));
  ClearBoardList();
  EXPECT_EQ(ListTitle + ListSubtitle + ListHeader, "");
  EXPECT_EQ(ListCount, 0);
  EXPECT_TRUE(ListLines.empty());
  EXPECT_TRUE(ListAttrs.empty());
  EXPECT_EQ(ListOwnLine, -1);
}

TEST_F(LineList, RankColour) {
  const struct {
    int32_t place;
    bool own;
    uint8_t attr;
  } cases[] = {{1, false, 14}, {2, false, 15}, {3, false, 6}, {4, false, 7}, {99, false, 7},
               {0, false, 7},  {1, true, 31},  {2, true, 31}, {50, true, 31}};
  for (const auto& c : cases) EXPECT_EQ(RankColour(c.place, c.own), c.attr) << c.place << c.own;
}

TEST_F(LineList, ResultTextNamesTheOutcomeAndMarksLateAndEarly) {
  const struct {
    uint8_t outcome;
    int32_t played;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {1, 20261210, "Finished", "Finished"},
      {2, 20261210, "Filled", "Well filled"},
      {3, 20261210, "Quit", "Quit"},
      {0, 20261210, "Playing", "Playing"},
      {7, 20261210, "Playing", "Playing"},
      {1, 20261212, "Finished late", "Finished, late"},
      {2, 20261212, "Filled late", "Well filled, late"},
      {3, 20261201, "Quit early", "Quit, early"},
      {2, 20261209, "Filled early", "Well filled, early"},
  };
  for (const auto& c : cases) {
    const TPlayRec rec = Rec("Ann", 20261210, 100, 1, c.played, c.outcome);
    EXPECT_EQ(ResultText(rec, true), c.shortText) << int(c.outcome) << " " << c.played;
    EXPECT_EQ(ResultText(rec, false), c.longText) << int(c.outcome) << " " << c.played;
  }
}

TEST_F(LineList, MakeupWindowAndDayStatus) {
  const struct {
    int32_t makeupDays;
    int32_t date;
    bool open;
    const char* status;
  } cases[] = {
      {30, 20261214, true, "today's board"},
      {30, 20261213, true, "open for make-ups until Jan 12"},
      {30, 20261114, true, "open for make-ups until Dec 14"},
      {30, 20261113, false, "final"},
      {30, 20261215, false, "final"},  // a future board is never open
      {0, 20261214, true, "today's board"},
      {0, 20261213, false, "final"},
      {1, 20261213, true, "open for make-ups until Dec 14"},
  };
  for (const auto& c : cases) {
    EffectiveMakeupDays = c.makeupDays;
    EXPECT_EQ(MakeupOpen(c.date), c.open) << c.makeupDays << " " << c.date;
    EXPECT_EQ(DayStatusText(c.date), c.status) << c.makeupDays << " " << c.date;
  }
}

TEST_F(LineList, OwnEntryAndPlayersText) {
  TStand row;
  row.Name = "aNN";
  row.BBS = 2;
  EXPECT_TRUE(IsOwnEntry(row));  // the local view looks at the name only
  EXPECT_EQ(PlayersText(3, 2), "3 players");
  EXPECT_EQ(PlayersText(1, 7), "1 player");

  LeagueViewOf({});
  EXPECT_FALSE(IsOwnEntry(row));  // another BBS's Ann
  row.BBS = 1;
  EXPECT_TRUE(IsOwnEntry(row));
  row.Name = "Anne";
  EXPECT_FALSE(IsOwnEntry(row));
  EXPECT_EQ(PlayersText(3, 2), "3 players on 2 BBSes");
  EXPECT_EQ(PlayersText(1, 1), "1 player on 1 BBS");
  EXPECT_EQ(PlayersText(0, 0), "0 players on 0 BBSes");
}

TEST_F(LineList, BbsCounts) {
  LocalViewOf({Rec("A", 20261201, 5), Rec("B", 20261201, 4)});
  EXPECT_EQ(CountDistinctBBS({0, 1}), 1);  // every number is 0 in the local view
  EXPECT_EQ(CountDistinctBBS({}), 0);

  LeagueViewOf({{3, Rec("A", 20261201, 5)}, {5, Rec("B", 20261201, 4)}, {3, Rec("C", 20261201, 3)}});
  EXPECT_EQ(CountDistinctBBS({0, 1, 2}), 2);
  EXPECT_EQ(CountDistinctBBS({0, 2}), 1);
  TStandArr rows(4);
  rows[0].BBS = 9;
  rows[1].BBS = 0;
  rows[2].BBS = 9;
  rows[3].BBS = 65535;
  EXPECT_EQ(CountStandBBS(rows), 3);
  EXPECT_EQ(CountStandBBS({}), 0);
}

TEST_F(LineList, TableLineKeepsNumbersWholeAndTheScreenWidth) {
  // A number wider than its column takes the room from the name column nearest to it, so the
  // columns after it stay under their header.
  EXPECT_EQ(TTableLine().Number("1", 3).Text("  ").Name("Ann", 10).Number("123", 5).Str(),
            "  1  Ann" + std::string(9, ' ') + "123");
  EXPECT_EQ(TTableLine().Number("1", 3).Text("  ").Name("Ann", 10).Number("1,234,567", 5).Str(),
            "  1  Ann   1,234,567");
  // Of two name columns the nearer gives; when it has nothing left, the next one.
  EXPECT_EQ(TTableLine().Name("Ann", 6).Text(" ").Name("Home", 6).Number("12345678", 4).Str(),
            "Ann    H 12345678");
  EXPECT_EQ(TTableLine().Name("Ann", 6).Name("Home", 2).Number("12345678", 4).Str(),
            "Ann 12345678");
  // A name column after the number gives when it is the nearest. A number that fills its
  // column exactly gets a blank in front too.
  EXPECT_EQ(TTableLine().Left("Label", 6).Number("12345", 3).Text(" ").Name("Holder", 8).Str(),
            "Label  12345 Holde");
  EXPECT_EQ(TTableLine().Number("7", 1).Number("123", 3).Text(" ").Name("Holder", 8).Str(),
            "7 123 Holder ");
  // Fixed columns cut as the padding helpers do, numbers never.
  EXPECT_EQ(TTableLine().Left("abcdef", 3).Right("uvwxyz", 2).Number("98765", 2).Str(),
            "abcuv 98765");
  // A line over 78 characters gets the rest from its name columns, the last first.
  const std::string wide = TTableLine()
                               .Name("A thirty character long name!!", 30)
                               .Text(std::string(40, '-'))
                               .Name("second", 8)
                               .Text("tail12")
                               .Str();
  EXPECT_EQ(wide.size(), 78u);
  EXPECT_EQ(wide, "A thirty character long name!!" + std::string(40, '-') + "se" + "tail12");
}

TEST_F(LineList, RecordDatesThatAreNoCalendarDatesShowAsNumbers) {
  EXPECT_EQ(RecordLongDate(20261214), "Mon Dec 14, 2026");
  EXPECT_EQ(RecordShortYearDate(19900101), "Jan 01, 1990");
  EXPECT_EQ(RecordMonthTitle(202612), "December 2026");
  EXPECT_EQ(RecordMonthAbbrev(202601), "Jan 2026");
  EXPECT_EQ(RecordLongDate(20261399), "20261399");
  EXPECT_EQ(RecordShortYearDate(-123456), "-123456");
  EXPECT_EQ(RecordShortYearDate(0), "0");
  EXPECT_EQ(RecordMonthTitle(202613), "202613");
  EXPECT_EQ(RecordMonthAbbrev(-1234), "-1234");
  EXPECT_EQ(RecordMonthAbbrev(202600), "202600");
}

TEST_F(LineList, PlayerRowsMatchNamesAsTheEngineDoes) {
  TPlayerRows rows;
  rows.Clear();
  bool added;
  EXPECT_EQ(rows.FindOrAdd(0, "Ann", added), 0);
  EXPECT_TRUE(added);
  EXPECT_EQ(rows.FindOrAdd(0, "aNN", added), 0);  // a..z fold
  EXPECT_FALSE(added);
  EXPECT_EQ(rows.FindOrAdd(1, "Ann", added), 1);  // another BBS, another player
  EXPECT_EQ(rows.FindOrAdd(0, "Anne", added), 2);  // one name the start of the other
  EXPECT_EQ(rows.FindOrAdd(0, "\x8e" "ke", added), 3);
  EXPECT_EQ(rows.FindOrAdd(0, "\x84" "ke", added), 4);  // no other letters fold
  EXPECT_EQ(rows.Find(0, "ANNE"), 2);
  EXPECT_EQ(rows.Find(2, "Ann"), -1);
  // Many rows: the index grows and every row is still found.
  for (int32_t i = 0; i < 5000; ++i) rows.FindOrAdd(uint16_t(i % 7), "p" + std::to_string(i), added);
  EXPECT_EQ(rows.Count(), 5005);
  for (int32_t i = 0; i < 5000; i += 97) EXPECT_EQ(rows.Find(uint16_t(i % 7), "P" + std::to_string(i)), i + 5);
  EXPECT_EQ(rows.Find(0, "Ann"), 0);
}

// Names fold eight bytes at a time: every byte value, at the ends of those words too, makes the
// same player as SameName says, and no other.
TEST_F(LineList, PlayerRowsFoldEveryByteAsSameName) {
  for (const size_t at : {size_t(0), size_t(7), size_t(8), size_t(23), size_t(24), size_t(29)}) {
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
      std::string name(30, 'q');
      name[at] = char(b);
      names.push_back(name);
    }
    TPlayerRows rows;
    rows.Clear();
    std::vector<int32_t> rowOf;
    bool added;
    for (const std::string& name : names) rowOf.push_back(rows.FindOrAdd(3, name, added));
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        ASSERT_EQ(rowOf[i] == rowOf[j], SameName(names[i], names[j]))
            << "bytes " << i + 1 << " and " << j + 1 << " at " << at;
  }
}

}  // namespace
}  // namespace vexil
