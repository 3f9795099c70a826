/*
 * Checks the standings and winners tables and the board-kind selector: the day table, daily
 * winners, monthly standings, all-time standings, monthly champions and highest single days, in
 * the local view and in the league view. Each test fills the view, builds one table into the
 * shared board list, and compares title, subtitle, header, ListOwnLine and the attribute-prefixed
 * lines with strings built from the padding helpers. Ranked rows use 14, 15 and 6 for the first
 * three places and 31 for the caller, and empty-table lines use 8. The last test checks that kept
 * All-time and Records tables equal a build from nothing after each kind of change.
 */
#include "menus/sbtables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus/records.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

// Columns as the tables lay them out: left-aligned and right-aligned in a width.
std::string L(const std::string& s, int32_t n) { return PadRight(s, n); }
// Right-aligned in n; L is its left-aligned twin. Both cut a longer text, as the tables do for
// fixed columns.
std::string R(const std::string& s, int32_t n) { return PadLeft(s, n); }
// Name of the board kind dealt on a date, as the tables print it in their Board column.
std::string Kind(int32_t date) { return BoardKindNames[BoardKindShown(date)]; }
// Same form as Lines() gives: the attribute in decimal, a bar, then the text.
std::string Line(uint8_t attr, const std::string& text) { return std::to_string(attr) + "|" + text; }


using Tables = TTablesTest;

TEST_F(Tables, DayLocal) {
  // Bob's 12,345 is first. Ann and Cy tie at 9,000, and Ann ranks second. Ann's record was played
  // two days after the board's date, so it is late, and its outcome 2 reads Well filled.
  TPlayRec bob = Rec("Bob", 20261210, 12345, 40);
  bob.BestChain = 3;
  TPlayRec ann = Rec("ann", 20261210, 9000, 30, 20261212, 2);  // a make-up whose well filled
  ann.SetColumnsDropped(55);
  TPlayRec cy = Rec("Cy", 20261210, 9000, 28, 0, 0);  // still playing, slower than Ann
  cy.SetSeconds(200);
  // Bob's Dec 9 game belongs to another board, so it neither shows nor counts toward the three
  // players.
  LocalViewOf({cy, Rec("Bob", 20261209, 50), ann, bob});
  DayTable(20261210);
  EXPECT_EQ(ListTitle, "Thu Dec 10, 2026" + Dot + Kind(20261210) + " board");
  // The window end moves with the board's date: Dec 10 gives Jan 09 here, and Dec 11 below gives
  // Jan 10, 30 days on.
  EXPECT_EQ(ListSubtitle, "3 players, open for make-ups until Jan 09");
  EXPECT_EQ(ListHeader, "  #  Player                           Score   Gems  Col  Chn Result");
  // Columns: rank 3, two blanks, name 30, score 8, gems 7, columns dropped 5, chain 5, then the
  // result. Records that set no columns dropped or chain show 60 and 2. The own row takes 31 in
  // place of the second-place 15.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(14, R("1", 3) + "  " + L("Bob", 30) + R("12,345", 8) + R("40", 7) +
                                      R("60", 5) + R("3", 5) + " Finished"),
                         Line(31, R("2", 3) + "  " + L("ann", 30) + R("9,000", 8) + R("30", 7) +
                                      R("55", 5) + R("2", 5) + " Well filled, late"),
                         Line(6, R("3", 3) + "  " + L("Cy", 30) + R("9,000", 8) + R("28", 7) +
                                     R("60", 5) + R("2", 5) + " Playing"),
                     }));
  EXPECT_EQ(ListOwnLine, 1);
  // 3 + 2 + 30 + 8 + 7 + 5 + 5, plus the nine characters of the result text, make 69.
  EXPECT_EQ(ListLines[0].size(), 69u);
}

TEST_F(Tables, DayLeague) {
  // The caller is on BBS 1, so only Ann of BBS 1 is the own row; Ann of BBS 3 takes the
  // third-place colour 6. Ann's make-up was played the day before the board's date, so it reads
  // Quit early.
  LeagueViewOf({{2, Rec("Dee", 20261214, 1234567, 12)},  // a score of a million and more
                {1, Rec("Ann", 20261214, 800, 3, 20261213, 3)},
                {3, Rec("Ann", 20261214, 700, 9)}});
  LeagueBBSNames[2] = "The Other Place on the Hill BBS";
  DayTable(20261214);
  EXPECT_EQ(ListTitle, "Mon Dec 14, 2026" + Dot + Kind(20261214) + " board");
  // The board's date is today, so the subtitle names today's board in place of a make-up window.
  EXPECT_EQ(ListSubtitle, "3 players on 3 BBSes, today's board");
  EXPECT_EQ(ListHeader,
            "  #  Player                 BBS                    Score  Gems  Result");
  // The score is shown whole: the BBS column beside it gives up one character.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(14, R("1", 3) + "  " + L("Dee", 22) + " " +
                                      "Other Place on the " + "1,234,567" + R("12", 6) + "  Finished"),
                         Line(31, R("2", 3) + "  " + L("Ann", 22) + " " + L("Home Base", 20) +
                                      R("800", 8) + R("3", 6) + "  Quit early"),
                         Line(6, R("3", 3) + "  " + L("Ann", 22) + " " + L("Third BBS", 20) +
                                     R("700", 8) + R("9", 6) + "  Finished"),
                     }));
  EXPECT_EQ(ListOwnLine, 1);
}

TEST_F(Tables, DayEdges) {
  // The caller's own make-up still in progress: one line, first place, in the own colour.
  LocalViewOf({Rec("Ann", 20261210, 450, 5, 20261211, 0)});
  // Played a day after the board's date and still in progress, so the result is Playing, late.
  DayTable(20261210);
  ASSERT_EQ(ListCount, 1);
  EXPECT_EQ(Lines()[0], Line(31, R("1", 3) + "  " + L("Ann", 30) + R("450", 8) + R("5", 7) +
                                     R("60", 5) + R("2", 5) + " Playing, late"));
  EXPECT_EQ(ListOwnLine, 0);
  EXPECT_EQ(ListSubtitle, "1 player, open for make-ups until Jan 09");

  // Nobody: one dark line, the header all the same.
  ClearBoardList();
  // Dec 11 has no record at all.
  DayTable(20261211);
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     Nobody has played this board.")}));
  EXPECT_FALSE(ListHeader.empty());
  EXPECT_EQ(ListOwnLine, -1);
  EXPECT_EQ(ListSubtitle, "0 players, open for make-ups until Jan 10");

  // A board played ahead whose well filled: the longest result fits the screen whole; the name
  // column gives up the room.
  ClearBoardList();
  TPlayRec ahead = Rec("A thirty character long name!!", 20261213, 1234, 99, 20261209, 2);
  ahead.BestChain = 12;
  // With no make-up days, a board dated before today is final, and the subtitle says so.
  EffectiveMakeupDays = 0;
  LocalViewOf({ahead});
  DayTable(20261213);
  ASSERT_EQ(ListCount, 1);
  EXPECT_EQ(ListLines[0], R("1", 3) + "  " + "A thirty character long name!" + R("1,234", 8) +
                              R("99", 7) + R("60", 5) + R("12", 5) + " Well filled, early");
  // 3 + 2 + 29 + 8 + 7 + 5 + 5 + 19 = 78. The name column shrinks from 30 to 29 to hold the line
  // at 78 characters.
  EXPECT_EQ(ListLines[0].size(), 78u);
  EXPECT_EQ(ListSubtitle, "1 player, final");
}

TEST_F(Tables, WinnersLocal) {
  StartDate = 20261210;  // the list stops at the first date
  // With two make-up days, Dec 12 is still open on Dec 14. Dec 10 closed on Dec 12, so that line
  // is final, with no open tag and attribute 7.
  EffectiveMakeupDays = 2;
  LocalViewOf({Rec("Bob", 20261214, 300), Rec("Ann", 20261214, 500),
               Rec("Ann", 20261212, 1200000),  // a score of a million and more
               Rec("Cy", 20261210, 50)});
  // Days run from today back to the start date, one line each. A day nobody played gets attribute
  // 8 and a dash. Winner rows take 31 for the caller and 7 otherwise, not the rank colours.
  DailyWinnersTable(202612);
  EXPECT_EQ(ListTitle, "Daily winners" + Dot + "December 2026");
  EXPECT_EQ(ListSubtitle, "A day is final once its make-up window closes");
  EXPECT_EQ(ListHeader, "  Date        Board      Winner                           Score  Players");
  const auto start = [](const char* day, int32_t date, const char* shortDate) {
    return std::string("  ") + day + " " + L(shortDate, 8) + L(Kind(date), 11);
  };
  // On Dec 12 the nine-character 1,200,000 overflows the score column of 8, so the winner column
  // gives up one character, 30 to 29.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(31, start("Mon", 20261214, "Dec 14") + L("Ann", 30) + R("500", 8) +
                                      R("2", 9) + "  open"),
                         Line(8, start("Sun", 20261213, "Dec 13") + "-"),
                         Line(31, start("Sat", 20261212, "Dec 12") + L("Ann", 29) + "1,200,000" +
                                      R("1", 9) + "  open"),
                         Line(8, start("Fri", 20261211, "Dec 11") + "-"),
                         Line(7, start("Thu", 20261210, "Dec 10") + L("Cy", 30) + R("50", 8) +
                                     R("1", 9)),
                     }));
  EXPECT_EQ(ListOwnLine, -1);

  ClearBoardList();
  DailyWinnersTable(202611);  // before the first date
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     No boards were dealt in this month.")}));
  ClearBoardList();
  DailyWinnersTable(202701);  // after today
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     No boards were dealt in this month.")}));
}

TEST_F(Tables, WinnersLeague) {
  // The list runs from Dec 14 back to Dec 1 inclusive, which gives the 14 lines checked below.
  LeagueViewOf({{2, Rec("Dee", 20261214, 300)}, {1, Rec("Ann", 20261214, 200)},
                {1, Rec("Ann", 20261213, 100)}, {3, Rec("Old", 20261201, 100)}});
  DailyWinnersTable(202612);
  EXPECT_EQ(ListHeader,
            "  Date    Board     Winner               BBS                  Score Plrs");
  ASSERT_EQ(ListCount, 14);  // the league's first date is its first record's
  // Dee of BBS 2 wins Dec 14, 300 to Ann's 200, and is not the caller, so the line is in 7. The
  // league layout narrows the date, board and winner columns to make room for the BBS.
  EXPECT_EQ(Lines()[0], Line(7, "  " + L("Dec 14", 8) + L(Kind(20261214), 10) + L("Dee", 20) + " " +
                                    L("The Other Place", 18) + R("300", 8) + R("2", 5) + "  open"));
  EXPECT_EQ(Lines()[1], Line(31, "  " + L("Dec 13", 8) + L(Kind(20261213), 10) + L("Ann", 20) +
                                     " " + L("Home Base", 18) + R("100", 8) + R("1", 5) + "  open"));
  EXPECT_EQ(Lines()[13], Line(7, "  " + L("Dec 01", 8) + L(Kind(20261201), 10) + L("Old", 20) +
                                     " " + L("Third BBS", 18) + R("100", 8) + R("1", 5) + "  open"));
}

TEST_F(Tables, MonthStandings) {
  // ANN folds into Ann: 1,000 + 2,001 = 3,001 over two days, and one win on Dec 3, where she
  // played alone. Her average is 3,001 / 2 = 1,500 with the fraction cut, and her best is 2,001.
  // Cy's game is in November and is not counted.
  LocalViewOf({Rec("Ann", 20261201, 1000), Rec("Bob", 20261201, 4000), Rec("ANN", 20261203, 2001),
               Rec("Cy", 20261130, 99999)});
  MonthlyStandingsTable(202612);
  EXPECT_EQ(ListTitle, "Monthly standings" + Dot + "December 2026");
  EXPECT_EQ(ListSubtitle, "2 players, ranked by total points for the month");
  EXPECT_EQ(ListHeader,
            "  #  Player                             Total  Days  Wins      Avg     Best");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(14, R("1", 3) + "  " + L("Bob", 30) + R("4,000", 10) + R("1", 6) +
                                      R("1", 6) + R("4,000", 9) + R("4,000", 9)),
                         Line(31, R("2", 3) + "  " + L("Ann", 30) + R("3,001", 10) + R("2", 6) +
                                      R("1", 6) + R("1,500", 9) + R("2,001", 9)),
                     }));
  EXPECT_EQ(ListOwnLine, 1);

  ClearBoardList();
  // October has no record: the placeholder line, and the subtitle still counts 0 players.
  MonthlyStandingsTable(202610);
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     No scores yet.")}));
  EXPECT_EQ(ListSubtitle, "0 players, ranked by total points for the month");
}

TEST_F(Tables, StandingsLeague) {
  // Ann here is of BBS 2, not the caller's BBS, so her row takes the second-place 15 rather than
  // 31.
  LeagueViewOf({{2, Rec("Ann", 20261201, 5000)}, {3, Rec("Bo", 20261202, 2500000)},
                {2, Rec("Cy", 20261203, 10)}});
  MonthlyStandingsTable(202612);
  // Only other BBSes played: no own line, so no "You are" on the screen.
  EXPECT_EQ(ListOwnLine, -1);
  EXPECT_EQ(ListSubtitle, "3 players on 2 BBSes, ranked by total points for the month");
  EXPECT_EQ(ListHeader,
            "  #  Player                 BBS                      Total  Days  Wins    Best");
  // Bo's 2,500,000 fits Total (10), but in Best (8) it needs 10 with its blank, so his BBS column
  // shrinks from 20 to 18.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(14, R("1", 3) + "  " + L("Bo", 22) + " " + L("Third BBS", 18) +
                                      R("2,500,000", 10) + R("1", 6) + R("1", 6) + " 2,500,000"),
                         Line(15, R("2", 3) + "  " + L("Ann", 22) + " " + L("The Other Place", 20) +
                                      R("5,000", 10) + R("1", 6) + R("1", 6) + R("5,000", 8)),
                         Line(6, R("3", 3) + "  " + L("Cy", 22) + " " + L("The Other Place", 20) +
                                     R("10", 10) + R("1", 6) + R("1", 6) + R("10", 8)),
                     }));

  ClearBoardList();
  // The all-time table over the same view counts the same three players on two BBSes.
  AllTimeTable();
  EXPECT_EQ(ListTitle, "All-time standings");
  EXPECT_EQ(ListSubtitle, "3 players on 2 BBSes, every league board");
}

TEST_F(Tables, AllTimeLocal) {
  // Bob's 20 ranks above Ann's 10, so the caller's row is the second one, in 31.
  LocalViewOf({Rec("Ann", 20251231, 10), Rec("Bob", 20260105, 20)});
  AllTimeTable();
  EXPECT_EQ(ListSubtitle, "2 players, every board since Thu Jan 1, 2026");
  ASSERT_EQ(ListCount, 2);
  EXPECT_EQ(ListAttrs[1], 31);
  EXPECT_EQ(ListOwnLine, 1);

  LocalViewOf({});
  ClearBoardList();
  AllTimeTable();
  // An empty view keeps the since-date subtitle and shows only the placeholder line.
  EXPECT_EQ(ListSubtitle, "0 players, every board since Thu Jan 1, 2026");
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     No scores yet.")}));
}

TEST_F(Tables, Champions) {
  // October: Ann's 500 + 300 = 800 over two days beats Bob's 700, with two players. December: Cy's
  // 40 beats Dee's 30, and as the current month it is marked leading.
  LocalViewOf({Rec("Bob", 20261002, 700), Rec("Ann", 20261001, 500), Rec("Ann", 20261003, 300),
               Rec("Cy", 20261201, 40), Rec("Dee", 20261202, 30)});
  MonthlyChampionsTable();
  EXPECT_EQ(ListTitle, "Monthly champions");
  EXPECT_EQ(ListSubtitle, "Highest total for each month");
  EXPECT_EQ(ListHeader,
            "  Month          Champion                          Total  Days  Players");
  // Latest first; November has no record and no line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(7, "  " + L("December 2026", 15) + L("Cy", 30) + R("40", 9) + R("1", 6) +
                                     R("2", 7) + "  leading"),
                         Line(31, "  " + L("October 2026", 15) + L("Ann", 30) + R("800", 9) +
                                      R("2", 6) + R("2", 7)),
                     }));
  EXPECT_EQ(ListOwnLine, -1);

  // In the league, Ann of BBS 1 and Ann of BBS 2 are two players. The November line is of BBS 2,
  // so it is not the caller's, and it has no leading tag because November is past.
  LeagueViewOf({{1, Rec("Ann", 20261001, 500)}, {2, Rec("Ann", 20261101, 900)}});
  ClearBoardList();
  MonthlyChampionsTable();
  EXPECT_EQ(ListHeader, "  Month    Champion             BBS                   Total Days Plrs");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(7, "  " + L("Nov 2026", 9) + L("Ann", 20) + " " + L("The Other Place", 18) +
                                     R("900", 9) + R("1", 5) + R("1", 5)),
                         Line(31, "  " + L("Oct 2026", 9) + L("Ann", 20) + " " + L("Home Base", 18) +
                                      R("500", 9) + R("1", 5) + R("1", 5)),
                     }));

  LocalViewOf({});
  ClearBoardList();
  MonthlyChampionsTable();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     No scores yet.")}));
}

TEST_F(Tables, TopDaysKeepsFiftyInViewOrder) {
  // 60 games on days of one kind: the best 50, equal scores in the order of the view.
  std::vector<TPlayRec> recs;
  int32_t date = 20260101;
  std::vector<int32_t> dates;
  // Each game is on the next Debris date after the last. When i % 5 == 4 the score repeats the one
  // before it: P0 2,000, P1 1,990, P2 1,980, P3 and P4 1,970, P5 1,950, on down to P48 and P49 at
  // 1,520.
  for (int32_t i = 0; i < 60; ++i) {
    date = DateOfKind(bkDebris, date);
    dates.push_back(date);
    // Scores 1000 down in steps, with every fifth game tying the one before it.
    recs.push_back(Rec("P" + std::to_string(i), date, i % 5 == 4 ? 2000 - (i - 1) * 10 : 2000 - i * 10));
    date = AddDays(date, 1);
  }
  recs.push_back(Rec("Ann", dates[3], 1950));  // ties P5, on an earlier date
  LocalViewOf(recs);
  TopDaysTable(bkDebris);
  EXPECT_EQ(ListTitle, "Highest single days" + Dot + "Debris boards");
  EXPECT_EQ(ListSubtitle, "");
  EXPECT_EQ(ListHeader,
            "  #    Score  Player                          Date             Board      Gems");
  // P0 to P48 and Ann make 50 rows, so P49 to P59 fall out. Ann's row is in 31, yet ListOwnLine
  // stays -1 for this table.
  ASSERT_EQ(ListCount, 50);
  EXPECT_EQ(ListOwnLine, -1);
  // Columns: rank 3, score 9, two blanks, player 30, two blanks, long date 17, kind 10, gems 5.
  // Rec's default gems show as 10.
  EXPECT_EQ(Lines()[0], Line(14, R("1", 3) + R("2,000", 9) + "  " + L("P0", 30) + "  " +
                                     L(LongDateText(dates[0]), 17) + L("Debris", 10) + R("10", 5)));
  // Equal scores still get place numbers of their own here: 4 and 5 for the two 1,970 games.
  EXPECT_EQ(ListLines[3].substr(0, 19), "  4    1,970  P3   ");
  EXPECT_EQ(ListLines[4].substr(0, 19), "  5    1,970  P4   ");  // P4 ties P3 and comes after it
  EXPECT_EQ(Lines()[5].substr(0, 22), "31|  6    1,950  Ann  ");  // the earlier date first
  EXPECT_EQ(ListLines[6].substr(0, 19), "  7    1,950  P5   ");
  EXPECT_EQ(ListLines[49].substr(0, 19), " 50    1,520  P48  ");  // P49 ties it and stays out
}

TEST_F(Tables, TopDaysTiesOfOneDayGoByTheDaysRanking) {
  // Saved in this order; that day ranks Bo before Pat (equal score and time, then the name).
  const int32_t day = DateOfKind(bkDebris, 20260101);
  LocalViewOf({Rec("Pat", day, 1500), Rec("Bo", day, 1500)});
  TopDaysTable(bkDebris);
  ASSERT_EQ(ListCount, 2);
  EXPECT_EQ(ListLines[0].substr(0, 19), "  1    1,500  Bo   ");
  EXPECT_EQ(ListLines[1].substr(0, 19), "  2    1,500  Pat  ");
}

TEST_F(Tables, TopDaysLeagueAndNobody) {
  // LeagueSpecial is set before the league view is built. The Rush date is looked up only after
  // JoinLeague and BuildView(true), so DateOfKind answers for the league's boards.
  LeagueSpecial = true;
  const int32_t rush = [] {
    JoinLeague();
    BuildView(true);
    return DateOfKind(bkRush, 20261101);
  }();
  // 2,147,483,647 is the largest int32_t. Its 13 characters plus a blank need 14 in a score column
  // of 9, so the player column gives up 5, from 20 to 15.
  LeagueViewOf({{2, Rec("Dee", rush, 2147483647, 7)}, {1, Rec("Ann", rush, 80)}});
  TopDaysTable(bkRush);
  EXPECT_EQ(ListHeader,
            "  #    Score  Player               BBS                Date         Board");
  // The biggest score the file can hold, whole: the player column gives up the room.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         Line(14, R("1", 3) + " 2,147,483,647" + "  " + L("Dee", 15) + " " +
                                      L("The Other Place", 18) + " " + L(ShortDateYearText(rush), 13) +
                                      "Rush"),
                         Line(31, R("2", 3) + R("80", 9) + "  " + L("Ann", 20) + " " +
                                      L("Home Base", 18) + " " + L(ShortDateYearText(rush), 13) +
                                      "Rush"),
                     }));
  ClearBoardList();
  TopDaysTable(bkCanyon);
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(8, "     Nobody has played a Canyon board yet.")}));
}

TEST_F(Tables, KindSelector) {
  const struct {
    int32_t selected;
    bool withAll;
    int32_t column;
    const char* row;
  } cases[] = {
      {0, false, 17, " Classic    Debris    Flash    Rush    Canyon "},
      {4, false, 17, " Classic    Debris    Flash    Rush    Canyon "},
      {-1, true, 13, " All    Classic    Debris    Flash    Rush    Canyon "},
      {2, true, 13, " All    Classic    Debris    Flash    Rush    Canyon "},
  };
  // Each case draws the selector on row 5 and replays the output into a screen grid. With five
  // kinds the row starts at column 17, and with All in front at 13; a negative selection picks
  // All.
  for (const auto& c : cases) {
    // Emptying the buffer and forgetting the current attribute keep earlier output from standing
    // in for this case's drawing.
    OutBuf.clear();
    CurAttr = -1;
    DrawKindSelector(5, c.selected, c.withAll);
    TScreenGrid grid;
    grid.Feed(OutBuf);
    const std::string row = c.row;
    EXPECT_EQ(grid.Cells(5, c.column, c.column + int32_t(row.size()) - 1), row);
    // Every cell left of the selector is blank.
    EXPECT_EQ(grid.Cells(5, 1, c.column - 1), std::string(size_t(c.column - 1), ' '));
    // Only the selected label is highlighted.
    const std::string label = c.selected < 0 ? " All " : " " + std::string(BoardKindNames[c.selected]) + " ";
    // Column of the highlighted label: the selector's start plus the label's offset in the row.
    // Only those cells are in 63, and the rest are in 7.
    const int32_t at = c.column + int32_t(row.find(label));
    for (int32_t x = c.column; x < c.column + int32_t(row.size()); ++x)
      EXPECT_EQ(grid.AttrAt(x, 5), x >= at && x < at + int32_t(label.size()) ? 63 : 7) << x;
  }
  // Leave no drawing output behind for the tests that follow.
  OutBuf.clear();
}

// The All-Time and Records tables are kept from one opening to the next. Whatever changes in
// between (a record rewritten in place or appended, the caller, the day, the view, the league's
// names), the table shown is the one a build from nothing gives; and with nothing changed the kept
// lines themselves come back.
TEST_F(Tables, KeptTablesAreWhatAFreshBuildGives) {
  // Everything a viewer sees of a table, so a kept table and a fresh build compare as a whole.
  struct TList {
    std::string title, subtitle, header;
    std::vector<std::string> lines;
    int32_t own;
    bool operator==(const TList&) const = default;
  };
  // Builds one table from an emptied board list and takes a snapshot of it.
  auto build = [](void (*table)()) -> TList {
    ClearBoardList();
    table();
    return TList{ListTitle, ListSubtitle, ListHeader, Lines(), ListOwnLine};
  };
  std::vector<TPlayRec> local;
  TLeagueRecs league;
  // 300 records over the 44 days from Nov 1 to Dec 14: every seventh is by ann, the rest by 23
  // Player names. The league copy spreads them over BBS 1 to 3 with other scores.
  for (int32_t i = 0; i < 300; ++i) {
    const int32_t date = AddDays(20261101, i % 44);  // to 2026-12-14, today
    const std::string name = i % 7 == 0 ? "ann" : "Player " + std::to_string(i % 23);
    local.push_back(Rec(name, date, 100 + i * 37 % 1000, uint16_t(i % 50)));
    league.push_back({uint16_t(1 + i % 3), Rec(name, date, 50 + i * 53 % 1000)});
  }
  // Each case's change runs between the first build and the second. The lambdas capture the record
  // lists by reference, so a rewritten score or an appended record stays for the later cases.
  const struct {
    const char* what;
    bool inLeague;  // opened first in the league's view
    std::function<void()> change;
  } cases[] = {
      {"nothing", false, [] {}},
      {"nothing in the league", true, [] {}},
      {"a score rewritten in place", false,
       [&] {
         local[5].SetScore(local[5].Score() + 1);
         LocalViewOf(local);
       }},
      {"a record appended", false,
       [&] {
         local.push_back(Rec("Newcomer", 20261214, 999999));
         LocalViewOf(local);
       }},
      {"another caller", false, [] { CurrentUser = "Player 3"; }},
      {"the next day", false, [this] { clock.SetLocal(2026, 12, 15, 12, 0, 0); }},
      {"the league's view", false, [&] { LeagueViewOf(league); }},
      {"a BBS renamed", true, [] { LeagueBBSNames[2] = "Renamed"; }},
      {"another BBS number", true, [] { LeagueBBS = 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Menu state and the clock are reset for each case, so no table is kept from an earlier case;
    // the local list keeps earlier edits.
    ResetMenusState();
    clock.SetLocal(2026, 12, 14, 12, 0, 0);
    if (c.inLeague)
      LeagueViewOf(league);
    else
      LocalViewOf(local);
    using TTable = void (*)();
    // Each table is paired with its builder from nothing. The change runs once per table, so
    // within a case it is applied twice, for example two Newcomer records.
    for (const auto& [table, fresh] : {std::pair<TTable, TTable>{&AllTimeTable, &AllTimeLines},
                                       {&AllRecordsTable, &AllRecordsLines}}) {
      build(table);
      // Address of the kept lines' storage before the change. When nothing changed, the second
      // build must give back those same lines rather than new ones.
      const std::string* kept = ListLines.data();
      c.change();
      const TList again = build(table);
      if (std::string(c.what).starts_with("nothing")) {
        EXPECT_EQ(ListLines.data(), kept);
      }
      // Whatever changed, the kept table must equal a fresh build over the same state.
      EXPECT_EQ(again, build(fresh));
    }
  }
}

}  // namespace
}  // namespace vexil
