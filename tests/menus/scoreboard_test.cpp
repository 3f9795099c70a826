#include "menus/scoreboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "league/exchange.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

const std::string Scroll = ".  Up/Down and PgUp/PgDn scroll.";

// n games on one date, best first; the caller's is the one in place `own` (0 for none).
std::vector<TPlayRec> Field(int32_t n, int32_t own, int32_t date = 20261214) {
  std::vector<TPlayRec> recs;
  for (int32_t place = 1; place <= n; ++place)
    recs.push_back(Rec(place == own ? "Ann" : "P" + std::to_string(place), date, 100000 - place * 10));
  return recs;
}

using ScoreboardScreen = TScreenTest;

TEST_F(ScoreboardScreen, EntryCorrectsTabAndDayAndDrawsTheFrame) {
  WriteScores({Rec("Bob", 20261214, 900, 12), Rec("Ann", 20261214, 800, 7)});
  CurrentUser = "Ann";
  const struct {
    int32_t tab, day;
  } entries[] = {{9, 20270101}, {-1, 0}, {0, 20261214}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(std::to_string(entry.tab) + " " + std::to_string(entry.day));
    const std::string sent = Sent("Q", [&] { Scoreboards(entry.tab, entry.day); });
    EXPECT_EQ(sent.find("\x1b[?25h"), std::string::npos);  // the cursor stays hidden
    EXPECT_NE(sent.find("\x1b[?25l"), std::string::npos);
    TScreenGrid grid;
    grid.Feed(sent);
    EXPECT_EQ(Trimmed(grid, 1), "Vexillo" + std::string(26, ' ') + "SCOREBOARDS" +
                                    std::string(31, ' ') + "Ann");
    EXPECT_EQ(grid.AttrAt(1, 1), 31);
    EXPECT_EQ(grid.AttrAt(80, 1), 31);
    EXPECT_EQ(grid.Row(2), "  1 Day   2 Winners   3 Month   4 Champs   5 All-Time   6 Top Days "
                           "  7 Records  ");
    EXPECT_EQ(grid.AttrAt(2, 2), 63);
    EXPECT_EQ(grid.AttrAt(8, 2), 63);
    EXPECT_EQ(grid.AttrAt(9, 2), 7);  // the blank between labels is not drawn
    EXPECT_EQ(grid.AttrAt(10, 2), 8);
    EXPECT_EQ(Trimmed(grid, 3), "");  // no league
    const std::string title = "Mon Dec 14, 2026" + Dot + BoardKindNames[BoardKindFor(20261214)] + " board";
    EXPECT_EQ(Trimmed(grid, 4), title);
    EXPECT_EQ(grid.AttrAt(41, 4), 15);
    EXPECT_EQ(Trimmed(grid, 5), "2 players, today's board");
    EXPECT_EQ(grid.AttrAt(41, 5), 8);
    EXPECT_EQ(LineAt(grid, 6), "  #  Player                           Score   Gems  Col  Chn Result");
    EXPECT_EQ(grid.AttrAt(2, 6), 11);
    EXPECT_EQ(grid.Cells(7, 1, 80), " " + std::string(78, '\xC4') + " ");
    EXPECT_EQ(grid.AttrAt(2, 7), 8);
    EXPECT_EQ(LineAt(grid, 8), "  1  Bob                                900     12   60    2 Finished");
    EXPECT_EQ(grid.AttrAt(79, 8), 14);  // the line is padded to 78 in its colour
    EXPECT_EQ(grid.AttrAt(80, 8), 7);
    EXPECT_EQ(LineAt(grid, 9), "  2  Ann                                800      7   60    2 Finished");
    EXPECT_EQ(grid.AttrAt(2, 9), 31);
    EXPECT_EQ(Trimmed(grid, 10), "");
    EXPECT_EQ(Trimmed(grid, 22), "");  // everything shows, the own line too: no footer
    EXPECT_EQ(Trimmed(grid, 24),
              "Left/Right Switch board  Up/Down Scroll  , . Earlier/Later day  ESC Back");
    EXPECT_EQ(grid.AttrAt(1, 24), 23);
  }
}

TEST_F(ScoreboardScreen, FooterAndScrolling) {
  WriteScores(Field(14, 0));
  EXPECT_EQ(Trimmed(Boards("Q"), 22), "");

  WriteScores(Field(15, 0));
  TScreenGrid grid = Boards("Q");
  EXPECT_EQ(Trimmed(grid, 22), "Showing 1-14 of 15" + Scroll);
  EXPECT_EQ(grid.AttrAt(41, 22), 8);
  grid = Boards("\x1b[FQ");  // End
  EXPECT_EQ(Trimmed(grid, 22), "Showing 2-15 of 15" + Scroll);
  EXPECT_EQ(LineAt(grid, 8).substr(0, 6), "  2  P");
  EXPECT_EQ(LineAt(grid, 21).substr(0, 7), " 15  P1");

  // The caller 20th of 30: "You are" while the own line is out of the window.
  WriteScores(Field(30, 20));
  const struct {
    std::string keys;
    std::string footer;
  } cases[] = {
      {"", "Showing 1-14 of 30" + Scroll + "  You are #20."},
      {"\x1b[6~", "Showing 15-28 of 30" + Scroll},                      // PgDn
      {"\x1b[6~ ", "Showing 17-30 of 30" + Scroll},                     // PgDn, space: to the end
      {"\x1b[6~ \x1b[6~", "Showing 17-30 of 30" + Scroll},              // nothing below
      {"\x1b[F\x1b[5~", "Showing 3-16 of 30" + Scroll + "  You are #20."},  // End, PgUp
      {"\x1b[F\x1b[5~\x1b[5~", "Showing 1-14 of 30" + Scroll + "  You are #20."},
      {"\x1b[B\x1b[B\x1b[B\x1b[A", "Showing 3-16 of 30" + Scroll + "  You are #20."},
      {"\x1b[A", "Showing 1-14 of 30" + Scroll + "  You are #20."},     // Up at the top
      {"\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B", "Showing 8-21 of 30" + Scroll},
      {"\x1b[F\x1b[H", "Showing 1-14 of 30" + Scroll + "  You are #20."},  // End, Home
  };
  for (const auto& c : cases) {
    grid = Boards(c.keys + "Q");
    EXPECT_EQ(Trimmed(grid, 22), c.footer) << testing::PrintToString(c.keys);
  }

  // Above the window too.
  WriteScores(Field(30, 2));
  EXPECT_EQ(Trimmed(Boards("\x1b[F" "Q"), 22), "Showing 17-30 of 30" + Scroll + "  You are #2.");
}

TEST_F(ScoreboardScreen, DayKeys) {
  WriteScores(Field(20, 0));
  StartDate = 20261213;
  // "." at today and "," at the first date change nothing but rebuild: the window goes back to
  // the top.
  EXPECT_EQ(Trimmed(Boards("\x1b[B.Q"), 22), "Showing 1-14 of 20" + Scroll);
  TScreenGrid grid = Boards(",Q");
  EXPECT_EQ(Trimmed(grid, 4).substr(0, 16), "Sun Dec 13, 2026");
  EXPECT_EQ(Trimmed(grid, 8), "Nobody has played this board.");
  EXPECT_EQ(Trimmed(Boards(",\x1b[B,Q"), 4).substr(0, 16), "Sun Dec 13, 2026");
  EXPECT_EQ(Trimmed(Boards(",-<[>Q"), 4).substr(0, 16), "Mon Dec 14, 2026");
  // Entered on an earlier day from the calendar.
  EXPECT_EQ(Trimmed(Boards("Q", 0, 20261213), 4).substr(0, 16), "Sun Dec 13, 2026");
  EXPECT_EQ(Trimmed(Boards("]Q", 0, 20261213), 4).substr(0, 16), "Mon Dec 14, 2026");
  // A day before the first date is raised to it.
  EXPECT_EQ(Trimmed(Boards("Q", 0, 20261201), 4).substr(0, 16), "Sun Dec 13, 2026");
}

TEST_F(ScoreboardScreen, TabsAndTheirKeyHelp) {
  WriteScores({Rec("Ann", 20261201, 100)});
  const std::string day = "Left/Right Switch board  Up/Down Scroll  , . Earlier/Later day  ESC Back";
  const std::string month = "Left/Right Switch board  Up/Down Scroll  , . Earlier/Later month  ESC Back";
  const std::string kinds = "Left/Right Switch board  Up/Down Scroll  , . Board type  ESC Back";
  const std::string jump = "Left/Right Switch board  Up/Down Scroll  1-7 Jump to board  ESC Back";
  const struct {
    std::string keys;
    int32_t tab;
    std::string title;
    std::string help;
  } cases[] = {
      {"", 0, "Mon Dec 14, 2026", day},
      {"\t", 1, "Daily winners" + Dot + "December 2026", month},
      {"\x1b[C\x1b[C", 2, "Monthly standings" + Dot + "December 2026", month},
      {"4", 3, "Monthly champions", jump},
      {"5", 4, "All-time standings", jump},
      {"6", 5, "Highest single days" + Dot + "Classic boards", kinds},
      {"7", 6, "Hall of records" + Dot + "every board", kinds},
      {"\x1b[D", 6, "Hall of records" + Dot + "every board", kinds},  // before Day: Records
      {"7\t", 0, "Mon Dec 14, 2026", day},                              // after Records: Day
      {"7\x1b[C", 0, "Mon Dec 14, 2026", day},
      {"308", 2, "Monthly standings" + Dot + "December 2026", month},  // "0" and "8" do nothing
      {"3x\x1b[2~", 2, "Monthly standings" + Dot + "December 2026", month},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    const TScreenGrid grid = Boards(c.keys + "Q");
    EXPECT_EQ(Trimmed(grid, 4).substr(0, c.title.size()), c.title);
    EXPECT_EQ(Trimmed(grid, 24), c.help);
    const int32_t columns[] = {2, 10, 22, 32, 43, 56, 69};
    for (int32_t t = 0; t < 7; ++t) EXPECT_EQ(grid.AttrAt(columns[t], 2), t == c.tab ? 63 : 8) << t;
  }
}

TEST_F(ScoreboardScreen, MonthKeys) {
  WriteScores({Rec("Ann", 20261001, 100)});  // the first date is the start date, Jan 1st
  const struct {
    std::string keys;
    std::string title;
  } cases[] = {
      {"2,", "Daily winners" + Dot + "November 2026"},
      {"2.", "Daily winners" + Dot + "December 2026"},  // not past the current month
      {"3,,,", "Monthly standings" + Dot + "September 2026"},
      {"3,,,,,,,,,,,,", "Monthly standings" + Dot + "January 2026"},  // not before the first
      {"3,,.", "Monthly standings" + Dot + "November 2026"},
      // On Champs and All-Time the keys move the month without a build; it shows on the next
      // month tab.
      {"4,,5,2", "Daily winners" + Dot + "September 2026"},
  };
  for (const auto& c : cases) {
    const TScreenGrid grid = Boards(c.keys + "Q");
    EXPECT_EQ(Trimmed(grid, 4), c.title) << c.keys;
  }
  EXPECT_EQ(Trimmed(Boards("Q", 1, 20261003), 4), "Daily winners" + Dot + "October 2026");
}

TEST_F(ScoreboardScreen, KindKeys) {
  // Every key press rebuilds: one screen for each step.
  const char* const kinds[] = {"Classic", "Debris", "Flash", "Rush", "Canyon"};
  const std::string selector = " Classic    Debris    Flash    Rush    Canyon ";
  std::vector<TScreenGrid> frames = Frames(Sent(".>]+=.Q", [] { Scoreboards(5, 0); }));
  ASSERT_EQ(frames.size(), 7u);
  for (size_t step = 0; step < frames.size(); ++step) {
    // Top Days: 0, 1, 2, 3, 4, 0, 1; the selector without "All", the chosen kind highlighted.
    const std::string kind = kinds[step % 5];
    EXPECT_EQ(Trimmed(frames[step], 4), "Highest single days" + Dot + kind + " boards") << step;
    EXPECT_EQ(frames[step].Cells(5, 17, 62), selector);
    const int32_t at = 17 + int32_t(selector.find(" " + kind + " "));
    for (int32_t x = 17; x <= 62; ++x)
      EXPECT_EQ(frames[step].AttrAt(x, 5), x >= at && x < at + int32_t(kind.size()) + 2 ? 63 : 7);
  }
  frames = Frames(Sent(".......Q", [] { Scoreboards(6, 0); }));
  ASSERT_EQ(frames.size(), 8u);
  for (size_t step = 0; step < frames.size(); ++step) {
    // Records: -1 (every board), 0 .. 4, -1, 0.
    const std::string expected = step % 6 == 0 ? "every board" : std::string(kinds[step % 6 - 1]) + " boards";
    EXPECT_EQ(Trimmed(frames[step], 4), "Hall of records" + Dot + expected) << step;
    EXPECT_EQ(frames[step].Cells(5, 13, 65), " All " + std::string(2, ' ') + selector);
    EXPECT_EQ(frames[step].AttrAt(13, 5), step % 6 == 0 ? 63 : 7);
  }
  // Backwards: from the first kind to the last, and on Records through every board.
  frames = Frames(Sent(",-Q", [] { Scoreboards(5, 0); }));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Trimmed(frames[1], 4), "Highest single days" + Dot + "Canyon boards");
  EXPECT_EQ(Trimmed(frames[2], 4), "Highest single days" + Dot + "Rush boards");
  frames = Frames(Sent("<[7.,Q", [] { Scoreboards(6, 0); }));
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(Trimmed(frames[1], 4), "Hall of records" + Dot + "Canyon boards");
  EXPECT_EQ(Trimmed(frames[2], 4), "Hall of records" + Dot + "Rush boards");
  EXPECT_EQ(Trimmed(frames[3], 4), "Hall of records" + Dot + "Rush boards");  // "7": the same tab
  EXPECT_EQ(Trimmed(frames[4], 4), "Hall of records" + Dot + "Canyon boards");
  EXPECT_EQ(Trimmed(frames[5], 4), "Hall of records" + Dot + "Rush boards");
}

TEST_F(ScoreboardScreen, RecordsTabWindowHasFifteenRowsFromRowSeven) {
  std::vector<TPlayRec> recs = Field(3, 2);
  WriteScores(recs);
  TScreenGrid grid = Boards("Q", 6);
  EXPECT_EQ(Trimmed(grid, 6), "");  // no header, no rule
  EXPECT_EQ(LineAt(grid, 7).substr(0, 20), "  Highest single day");
  EXPECT_EQ(Trimmed(grid, 22), "Showing 1-15 of 16" + Scroll);
  EXPECT_EQ(LineAt(grid, 21).substr(0, 15), "  Current strea");
  grid = Boards("\x1b[FQ", 6);
  EXPECT_EQ(Trimmed(grid, 22), "Showing 2-16 of 16" + Scroll);
  EXPECT_EQ(LineAt(grid, 21).substr(0, 15), "  All-time rank");
}

TEST_F(ScoreboardScreen, TheScoresAreReadAgainAtEveryBuild) {
  WriteScores({Rec("Bob", 20261214, 900)});
  const TScreenGrid grid = Screen("", [&] {
    // While the caller looks, another node banks a game; the next build shows it.
    Session.MaxIdle = 10;
    OnIdleWarning = [this, done = false](uint8_t) mutable {
      if (done) return;
      done = true;
      AppendScore(Rec("Cy", 20261214, 950));
      pair.Send(".Q");
    };
    Scoreboards(0, 0);
  });
  EXPECT_EQ(LineAt(grid, 8).substr(0, 7), "  1  Cy");
  EXPECT_EQ(Trimmed(grid, 5), "2 players, today's board");
}

// The screen loads the scores once as it is entered (its first table uses that load) and once
// for every table it builds after that. In a league every load reads the league's records too,
// so the league's loader counts the loads.
TEST_F(ScoreboardScreen, OneLoadOnEntryAndOneForEveryLaterTable) {
  WriteScores({Rec("Ann", 20261214, 100)});
  LeagueOf({{2, Rec("Dee", 20261214, 500)}});
  int32_t loads = 0;
  OnLoadLeagueRecs = [&loads, loader = OnLoadLeagueRecs] {
    ++loads;
    return loader();
  };
  Boards("Q");
  EXPECT_EQ(loads, 1) << "entered and left";
  loads = 0;
  Boards("23Q");
  EXPECT_EQ(loads, 3) << "entered, then two more tables";
}

TEST_F(ScoreboardScreen, StepBoardMonth) {
  const struct {
    int32_t month, first, current, step, result;
  } cases[] = {
      {202612, 202601, 202612, -1, 202611}, {202612, 202601, 202612, 1, 202612},
      {202601, 202501, 202612, -1, 202512}, {202512, 202501, 202612, 1, 202601},
      {202601, 202601, 202612, -1, 202601}, {202611, 202601, 202612, 1, 202612},
      {202612, 202612, 202612, -1, 202612},
  };
  for (const auto& c : cases) {
    SbScreen.Month = c.month;
    SbScreen.FirstMonth = c.first;
    SbScreen.CurrentMonth = c.current;
    StepBoardMonth(c.step);
    EXPECT_EQ(SbScreen.Month, c.result) << c.month << " " << c.step;
  }
}

TEST_F(ScoreboardScreen, OptionLine) {
  OutBuf.clear();
  DrawOptionLine("B", "BBS vs BBS", "L", "the whole league");
  TScreenGrid grid;
  grid.Feed(OutBuf);
  EXPECT_EQ(grid.Cells(3, 44, 80), "B  BBS vs BBS   L  the whole league  ");
  EXPECT_EQ(grid.AttrAt(44, 3), 14);
  EXPECT_EQ(grid.AttrAt(47, 3), 8);
  EXPECT_EQ(grid.AttrAt(60, 3), 14);
  EXPECT_EQ(grid.AttrAt(63, 3), 8);
  EXPECT_EQ(grid.AttrAt(78, 3), 8);

  OutBuf.clear();
  DrawOptionLine("", "", "ESC", "back");
  grid = TScreenGrid();
  grid.Feed(OutBuf);
  EXPECT_EQ(Trimmed(grid, 3), "ESC  back");
  EXPECT_EQ(grid.Cells(3, 79 - 9, 78), "ESC  back");
  OutBuf.clear();
}

TEST_F(ScoreboardScreen, LeagueKeysDoNothingWithoutALeague) {
  WriteScores({Rec("Ann", 20261214, 100)});
  const TScreenGrid grid = Boards("BLQ");
  EXPECT_NE(grid.Row(1).find(" SCOREBOARDS "), std::string::npos);
  EXPECT_EQ(grid.Row(1).find("LEAGUE"), std::string::npos);
  EXPECT_EQ(Trimmed(grid, 3), "");
  EXPECT_EQ(Trimmed(grid, 4).substr(0, 16), "Mon Dec 14, 2026");
  EXPECT_FALSE(LocalOnly);
}

TEST_F(ScoreboardScreen, LeagueAndLocalViews) {
  WriteScores({Rec("Ann", 20261214, 100)});
  LeagueOf({{2, Rec("Dee", 20261214, 500)}, {3, Rec("Eve", 20261214, 50)}});
  TScreenGrid grid = Boards("Q");
  EXPECT_NE(grid.Row(1).find(" LEAGUE SCOREBOARDS "), std::string::npos);
  EXPECT_EQ(LineAt(grid, 3).substr(0, 23), " Gem League" + Dot + "3 BBSes");
  EXPECT_EQ(grid.AttrAt(3, 3), 11);
  EXPECT_EQ(grid.Cells(3, 47, 80), "B  BBS vs BBS   L  this BBS only  ");
  EXPECT_EQ(Trimmed(grid, 5), "3 players on 3 BBSes, today's board");
  EXPECT_EQ(LineAt(grid, 9).substr(0, 30), "  2  Ann                    Ho");

  // "L": this BBS alone, and the choice holds for the next visit.
  grid = Boards("LQ");
  EXPECT_NE(grid.Row(1).find(" SCOREBOARDS "), std::string::npos);
  EXPECT_EQ(grid.Row(1).find("LEAGUE"), std::string::npos);
  EXPECT_EQ(LineAt(grid, 3).substr(0, 26), " Scores from this BBS only");
  EXPECT_EQ(grid.Cells(3, 44, 80), "B  BBS vs BBS   L  the whole league  ");
  EXPECT_EQ(Trimmed(grid, 5), "1 player, today's board");
  EXPECT_TRUE(LocalOnly);
  grid = Boards("Q");
  EXPECT_EQ(grid.Row(1).find("LEAGUE"), std::string::npos);
  grid = Boards("LQ");
  EXPECT_NE(grid.Row(1).find(" LEAGUE SCOREBOARDS "), std::string::npos);
  EXPECT_FALSE(LocalOnly);
}

TEST_F(ScoreboardScreen, BbsMode) {
  WriteScores({Rec("Ann", 20261214, 100)});
  TLeagueRecs recs;
  for (uint16_t bbs = 2; bbs <= 20; ++bbs) recs.push_back({bbs, Rec("P", 20261214, 1000 + bbs)});
  LeagueOf(recs);
  LeagueBBSNames.resize(21);
  LeagueBBSHidden.assign(21, false);
  for (uint16_t bbs = 4; bbs <= 20; ++bbs) LeagueBBSNames[bbs] = "Board " + std::to_string(bbs);

  // "Q" ends BBS mode only; the second one leaves.
  const std::vector<TScreenGrid> frames = Frames(Sent("BQQ", [] { Scoreboards(0, 0); }));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Trimmed(frames[2], 4),
            "Mon Dec 14, 2026" + Dot + BoardKindNames[BoardKindShown(20261214)] + " board");
  // In BBS mode: its own title, footer, option and key help; no tab highlighted.
  const TScreenGrid& grid = frames[1];
  EXPECT_EQ(Trimmed(grid, 4), "BBS vs BBS" + Dot + "December 2026");
  EXPECT_EQ(Trimmed(grid, 5), "Each day a BBS scores its best game on that board.  The month adds them up.");
  EXPECT_EQ(LineAt(grid, 6).substr(0, 10), "  #  BBS  ");
  EXPECT_EQ(Trimmed(grid, 22), "Showing 1-14 of 20" + Scroll + "  This BBS is #20.");
  EXPECT_EQ(grid.Cells(3, 46, 80), "B  the players   L  this BBS only  ");
  EXPECT_EQ(Trimmed(grid, 24), "Up/Down Scroll   , . Earlier/Later month   B or ESC Back to the players");
  for (const int32_t column : {2, 10, 22, 32, 43, 56, 69}) EXPECT_EQ(grid.AttrAt(column, 2), 8);

  // Right ends BBS mode and moves on a tab.
  EXPECT_EQ(Trimmed(Boards("B\x1b[CBQQ"), 4), "Daily winners" + Dot + "December 2026");
}

TEST_F(ScoreboardScreen, EscapeInBbsModeGoesBackToTheTabAndASecondLeaves) {
  WriteScores({Rec("Ann", 20261214, 100)});
  LeagueOf({{2, Rec("Dee", 20261214, 500)}, {3, Rec("Old", 20261001, 5)}});
  // B, ESC (back to the players), 2 (Winners), ESC (leave): the 2 must have been taken.
  TScreenGrid grid = Boards("B\x1b" "2\x1b", 0);
  EXPECT_EQ(Trimmed(grid, 4), "Daily winners" + Dot + "December 2026");
  EXPECT_EQ(grid.AttrAt(10, 2), 63);
  // Month keys in BBS mode move its month, and the tab's month with it.
  const std::vector<TScreenGrid> frames = Frames(Sent("B,B\x1b", [] { Scoreboards(2, 0); }));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(Trimmed(frames[1], 4), "BBS vs BBS" + Dot + "December 2026");
  EXPECT_EQ(Trimmed(frames[2], 4), "BBS vs BBS" + Dot + "November 2026");
  EXPECT_EQ(Trimmed(frames[3], 4), "Monthly standings" + Dot + "November 2026");
  // "L" in BBS mode: back to the players, in this BBS's own view.
  grid = Boards("BL\x1b", 0);
  EXPECT_EQ(grid.Row(1).find("LEAGUE"), std::string::npos);
  EXPECT_EQ(Trimmed(grid, 4).substr(0, 16), "Mon Dec 14, 2026");
}

TEST_F(ScoreboardScreen, ChecksTheLeagueOnEntryWhenAnExchangeIsDue) {
  WriteScores({Rec("Ann", 20261214, 100)});
  LeagueOf({{2, Rec("Dee", 20261214, 500)}});
  LastOK = 0;  // the league's records are old: an exchange is due
  SaveLeagueState();
  SetLeagueTimeouts(200, 200, 500);  // nobody answers at the server's address
  const std::vector<TScreenGrid> frames = Frames(Sent("Q", [] { Scoreboards(0, 0); }));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Trimmed(frames[0], 12), "Checking the league for new scores...");
  EXPECT_EQ(frames[0].AttrAt(40, 12), 8);
  for (const int32_t y : {1, 4, 11, 13, 24}) EXPECT_EQ(Trimmed(frames[0], y), "") << y;
  // The exchange failed, and the scoreboards go on with the scores there are.
  EXPECT_FALSE(LastError.empty());
  EXPECT_NE(frames[1].Row(1).find(" LEAGUE SCOREBOARDS "), std::string::npos);
  EXPECT_EQ(Trimmed(frames[1], 5), "2 players on 2 BBSes, today's board");

  // With the failure just stored no exchange is due: straight to the scoreboards.
  EXPECT_EQ(Frames(Sent("Q", [] { Scoreboards(0, 0); })).size(), 1u);
}

}  // namespace
}  // namespace vexil
