/*
 * Checks the Hall of records tables, both for one board kind and over every board, in the local
 * view and in the league view. Each test loads games through the view setters, builds a table with
 * KindRecordsTable or AllRecordsTable, and compares the title, subtitle, header and the
 * attribute-prefixed lines from Lines() with lines put together by the padding helpers below. A
 * record line has a label, a right-aligned value, a holder, in the league a BBS name, and a date.
 * After the records come a blank line, a heading and pairs of the caller's own numbers.
 * ClearBoardList is called between two builds in one test.
 */
#include "menus/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus_fixture.h"

namespace vexil {
namespace {


// Local record line in attribute 7: label in 22, value right-aligned in 10, three blanks, holder
// in 26, then the date as given. The count records pass no date, so their line ends with the
// padded holder.
std::string LocalRecord(const std::string& label, const std::string& value, const std::string& holder,
                        const std::string& date = "") {
  return "7|  " + PadRight(label, 22) + PadLeft(value, 10) + "   " + PadRight(holder, 26) + date;
}

// League record line: a narrower label (18) and value (8) make room for the BBS name in 16. The
// blank before the date is always added, so a record without a date ends in one trailing blank.
std::string LeagueRecord(const std::string& label, const std::string& value, const std::string& holder,
                         const std::string& bbs, const std::string& date = "") {
  return "7|  " + PadRight(label, 18) + PadLeft(value, 8) + "  " + PadRight(holder, 18) + " " +
         PadRight(bbs, 16) + " " + date;
}

// One line of the caller's numbers in attribute 15: two label-value pairs, each value
// right-aligned after its label, 2 + 16 + 20 + 4 + 18 + 14 = 74 characters.
std::string Pair(const std::string& leftLabel, const std::string& leftValue,
                 const std::string& rightLabel, const std::string& rightValue) {
  return "15|  " + PadRight(leftLabel, 16) + PadLeft(leftValue, 20) + "    " +
         PadRight(rightLabel, 18) + PadLeft(rightValue, 14);
}

// Rec with its fifth argument 0 and the given outcome, plus the biggest clear and longest chain
// that Rec does not take. Outcome 1 is the default, the one the line tables show as Finished.
TPlayRec Game(std::string_view name, int32_t date, int32_t score, uint16_t gems, uint8_t clear,
              uint8_t chain, uint8_t outcome = 1) {
  TPlayRec rec = Rec(name, date, score, gems, 0, outcome);
  rec.BiggestClear = clear;
  rec.BestChain = chain;
  return rec;
}

using Records = TTablesTest;

TEST_F(Records, OneKindLocal) {
  // Four successive Classic dates from Nov 1. The assert keeps all four on or before Dec 14, so
  // none of them is skipped like the game dated ahead below.
  const int32_t c1 = DateOfKind(bkClassic, 20261101), c2 = DateOfKind(bkClassic, AddDays(c1, 1)),
                c3 = DateOfKind(bkClassic, AddDays(c2, 1)), c4 = DateOfKind(bkClassic, AddDays(c3, 1));
  ASSERT_LE(c4, 20261214);
  TPlayRec annTop = Game("Ann", c2, 700, 20, 5, 4);
  TPlayRec bobTop = Game("Bob", c3, 700, 10, 3, 2, 0);  // still in progress
  // The last two games must leave every record untouched: one is of another kind, the other is
  // dated after the four Classic days.
  LocalViewOf({
      Game("Bob", c1, 500, 40, 9, 3), Game("Ann", c1, 200, 40, 12, 3, 3),
      annTop, Game("Cy", c2, 100, 5, 1, 1),
      bobTop, Game("Cy", c3, 50, 1, 1, 1),
      Game("Bob", c4, 301, 10, 1, 2), Game("Cy", c4, 0, 0, 0, 0),
      Game("Dee", DateOfKind(bkDebris, 20261101), 99999, 999, 99, 99),  // another kind
      Game("Bob", DateOfKind(bkClassic, 20261215), 99999, 999, 99, 99),  // played ahead
  });
  KindRecordsTable(bkClassic);
  EXPECT_EQ(ListTitle, "Hall of records" + Dot + "Classic boards");
  EXPECT_EQ(ListSubtitle, "");
  EXPECT_EQ(ListHeader, "");
  // Bob wins c1 (500 to 200), c3 (700 to 50) and c4 (301 to 0), and Ann wins only c2. Cy also has
  // three boards, but Bob holds that record. Ann's numbers: average (200 + 700) / 2 = 450; gems 40
  // + 20 = 60; boards finished 1, since her c1 game has outcome 3. Her best-day rank is #1
  // although Bob's best is also 700, because equal bests share a place.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
      // Bob's first Classic game came first: his 700 holds, although Ann reached 700 earlier.
      LocalRecord("Highest Classic day", "700", "Bob", ShortDateYearText(c3)),
      // Of equal gems on one date, the game ranked higher that day.
      LocalRecord("Most gems in a day", "40", "Bob", ShortDateYearText(c1)),
      LocalRecord("Biggest clear", "12 gems", "Ann", ShortDateYearText(c1)),
      LocalRecord("Longest chain", "x4", "Ann", ShortDateYearText(c2)),
      LocalRecord("Most Classic wins", "3", "Bob"),
      // 1,501 over 3 games: the fraction is cut; Ann's two games do not count.
      LocalRecord("Best average (3+)", "500", "Bob"),
      LocalRecord("Most Classic boards", "3", "Bob"),
      "7|",
      "14|  YOUR CLASSIC NUMBERS" + Dot + "Ann",
      Pair("Boards played", "2", "Wins", "1"),
      Pair("Best day", "700 " + ShortDateYearText(c2), "Average", "450"),
      Pair("Gems cleared", "60", "Longest chain", "x4"),
      Pair("Best-day rank", "#1 of 3", "Boards finished", "1"),
  }));
  // The records table marks no own line, even with the caller's block shown.
  EXPECT_EQ(ListOwnLine, -1);
}

TEST_F(Records, OneKindEdges) {
  // Nothing at all: only the nobody line.
  KindRecordsTable(bkClassic);
  // Attribute 8, and no blank line or own block follows it.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"8|     Nobody has played a Classic board yet."}));

  // Games of other kinds only.
  const int32_t flash = DateOfKind(bkFlash, 20261101), flash2 = DateOfKind(bkFlash, AddDays(flash, 1));
  const int32_t rush = DateOfKind(bkRush, 20261101);
  LocalViewOf({Game("Bob", flash, 900, 1, 1, 1), Game("Cy", flash, 800, 1, 1, 1),
               Game("Dee", flash2, 800, 1, 1, 1), Game("Ann", flash2, 800, 1, 1, 1),
               Game("Eve", flash2, 700, 1, 1, 1)});
  // Each build starts from an emptied list, so no line of the previous table is left in it.
  ClearBoardList();
  KindRecordsTable(bkRush);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"8|     Nobody has played a Rush board yet."}));

  // The Flash kind when nobody cleared the Flash gem: the first row's player, with 0.
  ClearBoardList();
  KindRecordsTable(bkFlash);
  // Any kind's table has 13 lines when the caller played it: 7 records, the blank, the heading and
  // four pairs. Index ListCount - 4 is therefore the first pair.
  ASSERT_GE(ListCount, 5);
  EXPECT_EQ(Lines()[4], LocalRecord("Most Flash gems", "0", "Bob"));
  // Nobody has 3 games: the best average gives way to a dash.
  EXPECT_EQ(Lines()[6], "7|  " + PadRight("Best average (3+)", 22) + PadLeft("-", 10) +
                            "   nobody has 3 Flash boards yet");
  // Ann's best equals Cy's and Dee's, and Bob beat them: second place of five.
  EXPECT_EQ(Lines().back(), Pair("Best-day rank", "#2 of 5", "Flash gems cleared", "0"));
  // Ann and Dee tie at 800 on the second Flash date, and the win is counted for Ann.
  EXPECT_EQ(Lines()[ListCount - 4], Pair("Boards played", "1", "Wins", "1"));

  // A caller without a game of the kind while others have some.
  LocalViewOf({Game("Bob", rush, 900, 1, 1, 1)});
  ClearBoardList();
  KindRecordsTable(bkRush);
  // Seven records, the blank line, the heading and one line saying the caller has no board of the
  // kind make 10 lines.
  ASSERT_EQ(ListCount, 10);
  EXPECT_EQ(Lines()[7], "7|");
  EXPECT_EQ(Lines()[8], "14|  YOUR RUSH NUMBERS" + Dot + "Ann");
  EXPECT_EQ(Lines()[9], "8|  You have not played a Rush board yet.");
}

TEST_F(Records, OneKindLeague) {
  LeagueSpecial = false;  // every league board is Classic
  // BBS numbers come first: 1 is the caller's Home Base, 2 The Other Place, 3 Third BBS. Ann of
  // BBS 1 and Ann of BBS 3 are two players, so the own numbers count only the two BBS 1 games.
  LeagueViewOf({{2, Game("A player with a long long name", 20261201, 1234567, 7, 2, 2)},
                {1, Game("Ann", 20261201, 1000, 3, 1, 1)},
                {1, Game("Ann", 20261202, 1001, 3, 1, 1)},
                {3, Game("Ann", 20261203, 5, 300, 1, 1)}});
  KindRecordsTable(bkClassic);
  // Ann's average is (1000 + 1001) / 2 = 1000 with the fraction cut. Her best, 1,001, ranks #2 of
  // 3: behind 1,234,567 and ahead of Ann of Third BBS with 5. All three players win one day each,
  // and the long-named player holds the wins record.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
      // The seven-digit score is shown whole; the holder's name gives up the room.
      "7|  " + PadRight("Highest day", 18) + " 1,234,567" + "  " + "A player with a " + " " +
          PadRight("The Other Place", 16) + " Dec 01, 2026",
      LeagueRecord("Most gems, a day", "300", "Ann", "Third BBS", "Dec 03, 2026"),
      LeagueRecord("Biggest clear", "2 gems", "A player with a lo", "The Other Place", "Dec 01, 2026"),
      LeagueRecord("Longest chain", "x2", "A player with a lo", "The Other Place", "Dec 01, 2026"),
      LeagueRecord("Most wins", "1", "A player with a lo", "The Other Place"),
      "7|  " + PadRight("Best avg (3+)", 18) + PadLeft("-", 8) + "  nobody has 3 yet",
      LeagueRecord("Most played", "2", "Ann", "Home Base"),
      "7|",
      "14|  YOUR CLASSIC NUMBERS" + Dot + "Ann",
      Pair("Boards played", "2", "Wins", "1"),
      Pair("Best day", "1,001 Dec 02, 2026", "Average", "1,000"),
      Pair("Gems cleared", "6", "Longest chain", "x1"),
      Pair("Best-day rank", "#2 of 3", "Boards finished", "2"),
  }));
}

TEST_F(Records, EveryBoardLocal) {
  // Ann and ann are one player, because names fold a..z. Her three games give 800 points, 3 daily
  // wins (nobody else played those days) and a 2-day streak on Dec 10 and 11.
  LocalViewOf({
      Game("Bob", 20261101, 5000, 10, 20, 1), Game("Bob", 20261102, 10, 10, 1, 1),
      Game("Ann", 20261210, 300, 10, 1, 1), Game("Ann", 20261211, 400, 99, 1, 1, 2),
      Game("ann", 20261213, 100, 10, 1, 7, 3),
  });
  AllRecordsTable();
  EXPECT_EQ(ListTitle, "Hall of records" + Dot + "every board");
  EXPECT_EQ(ListHeader, "");
  // Own numbers: average 800 / 3 = 266; gems 10 + 99 + 10 = 119; boards finished 1, as the 400
  // game filled the well and the 100 game quit; current streak 1 day, since Dec 12 was skipped.
  // Bob's 5,000 + 10 in November makes the biggest month, and Ann ranks #2 of 2 behind it.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
      LocalRecord("Highest single day", "5,000", "Bob", "Nov 01, 2026"),
      LocalRecord("Most gems in a day", "99", "Ann", "Dec 11, 2026"),
      LocalRecord("Biggest clear", "20 gems", "Bob", "Nov 01, 2026"),
      LocalRecord("Longest chain", "x7", "ann", "Dec 13, 2026"),
      // Equal streaks: the one higher in the all-time standings.
      LocalRecord("Longest streak", "2 days", "Bob"),
      LocalRecord("Most daily wins", "3", "Ann"),
      "7|  " + PadRight("Best average (5+ days)", 22) + PadLeft("-", 10) + "   nobody has 5 days yet",
      LocalRecord("Biggest month", "5,010", "Bob", "Nov 2026"),
      "7|",
      "14|  YOUR NUMBERS" + Dot + "Ann",
      Pair("Boards played", "3", "Daily wins", "3"),
      Pair("Total points", "800", "Boards finished", "1"),
      Pair("Average", "266", "Gems cleared", "119"),
      Pair("Best day", "400 Dec 11, 2026", "Longest chain", "x7"),
      Pair("Current streak", "1 day", "Longest streak", "2 days"),
      Pair("All-time rank", "#2 of 2", "Flash gems cleared", "0"),
  }));

  // Nothing at all; and a caller who has not played.
  LocalViewOf({});
  ClearBoardList();
  AllRecordsTable();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"8|     No scores yet.  Somebody has to go first."}));
  // A caller with no game still gets the heading, followed by one line in place of the pairs.
  CurrentUser = "Nobody";
  LocalViewOf({Game("Bob", 20261101, 5000, 10, 20, 1)});
  ClearBoardList();
  AllRecordsTable();
  EXPECT_EQ(Lines()[ListCount - 2], "14|  YOUR NUMBERS" + Dot + "Nobody");
  EXPECT_EQ(Lines().back(), "8|  You have not played a board yet.");
}

TEST_F(Records, EveryBoardLeague) {
  // Dee of BBS 2 scores 300,000 on each of five November days, and Ann of BBS 1 scores 1,001 to
  // 1,005. Both reach the five days that the best average needs.
  std::vector<std::pair<uint16_t, TPlayRec>> recs;
  for (int32_t day = 1; day <= 5; ++day) {
    recs.push_back({2, Game("Dee", 20261100 + day, 300000, 5, 1, 1)});
    recs.push_back({1, Game("Ann", 20261100 + day, 1000 + day, 5, 1, 1)});
  }
  LeagueViewOf(recs);
  AllRecordsTable();
  // Eight records, a blank, the heading and six pairs of own numbers make 16 lines.
  ASSERT_EQ(ListCount, 16);
  EXPECT_EQ(Lines()[6], LeagueRecord("Best avg (5+ days)", "300,000", "Dee", "The Other Place"));
  // A month total over a million, whole: the holder's name gives up one character.
  EXPECT_EQ(Lines()[7], "7|  " + PadRight("Biggest month", 18) + " 1,500,000" + "  " + PadRight("Dee", 16) +
                            " " + PadRight("The Other Place", 16) + " Nov 2026");
  EXPECT_EQ(Lines()[9], "14|  YOUR LEAGUE NUMBERS" + Dot + "Ann of Home Base");
  // Dee's total ranks first, so Ann is second of the two league players.
  EXPECT_EQ(Lines().back(), Pair("League rank", "#2 of 2", "Flash gems cleared", "0"));

  // Eve has no league record, so the own block ends with the not-played line.
  CurrentUser = "Eve";
  ClearBoardList();
  AllRecordsTable();
  EXPECT_EQ(Lines().back(), "8|  You have not played a league board yet.");
}

}  // namespace
}  // namespace vexil
