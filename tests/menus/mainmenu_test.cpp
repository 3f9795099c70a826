/*
 * Tests of the main menu and of what PlayToday shows once today's board is played, run through the
 * screen fixture. Each test writes vexil.dat, sets the fake clock and the rules, then runs
 * MainMenu with keys waiting and reads the caller's terminal back as a grid. The keys given to Run
 * must leave the menu, with q or ESC. Menu, You and TodayRow then cut out the parts of the screen
 * the checks compare.
 */
#include "menus/mainmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus/calendar.h"
#include "menus_fixture.h"
#include "play/playscreen.h"

namespace vexil {
namespace {

// The main menu on the fixture's today, 2026-12-14 at noon, for the caller Ann.
class MainMenuTest : public TScreenTest {
protected:
  // The base fixture runs first: it resets the module state, points HomeDir at the temporary
  // directory and makes the caller remote. The rules then start with no make-up days and no
  // play-ahead.
  void SetUp() override {
    TScreenTest::SetUp();
    Rules(0, 0);
  }

  // Both settings are set before UpdateEffectiveRules runs, so the effective rules come from the
  // pair. The calendar fixture sets them in the same order.
  static void Rules(int32_t makeupDays, int32_t aheadDay) {
    MakeupDays = makeupDays;
    PlayAheadDay = aheadDay;
    UpdateEffectiveRules();
  }

  // The date is split from yyyymmdd form: 20261228 gives 2026, 12, 28, at noon. The session's
  // clocks restart at that moment so the visit begins on that day.
  void SetToday(int32_t date) {
    clock.SetLocal(date / 10000, date / 100 % 100, date % 100, 12);
    Session.TimeOn = Session.LastTick = LastKey.KeyTime = NowDateTime();
  }

  // What the caller was sent while the menu ran with the keys waiting (they must quit it).
  std::string Run(const std::string& keys) {
    // A TProgramEnded escaping MainMenu is turned into a test failure, so a menu that ends the
    // visit still lets the test go on.
    return Sent(keys, [] {
      try {
        MainMenu();
      } catch (const TProgramEnded& e) {
        ADD_FAILURE() << "the visit ended (" << e.code << ") instead of the menu";
      }
    });
  }
  // The default "q" quits the menu at once, leaving its first drawing.
  TScreenGrid Menu(const std::string& keys = "q") {
    TScreenGrid grid;
    grid.Feed(Run(keys));
    return grid;
  }

  // Columns 58 on of a row of the YOU panel, trailing blanks and the frame cut.
  static std::string You(const TScreenGrid& grid, int32_t row) {
    std::string text = grid.Cells(row, 58, 77);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and an empty string is returned.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  static std::string TodayRow(const TScreenGrid& grid, int32_t row) {
    std::string text = grid.Cells(row, 4, 23);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST_F(MainMenuTest, AFreshDayWithNoScores) {
  const TScreenGrid grid = Menu();
  // The logo: the upper line's V starts at column 24, the lower line's I at column 18.
  EXPECT_EQ(grid.Cells(2, 24, 25), "\xDB\xDE");
  // The attribute packs the background into the high nibble and the foreground into the low one.
  EXPECT_EQ(grid.AttrAt(24, 2), GemBackColours[1] * 16 + GemBrightColours[1]);
  EXPECT_EQ(grid.Cells(8, 18, 27), "\xDB\xDE\xDB\xDE\xDB\xDE\xDB\xDE\xDB\xDE");
  EXPECT_EQ(grid.AttrAt(18, 8), GemBackColours[6] * 16 + GemBrightColours[6]);
  EXPECT_EQ(Trimmed(grid, 13), "same gems \xFA every player \xFA every day");
  EXPECT_EQ(grid.AttrAt(30, 13), 8);

  EXPECT_EQ(grid.Cells(14, 2, 12), "\xDA\xC4 TODAY \xC4\xC4");
  EXPECT_EQ(TodayRow(grid, 15), "Mon Dec 14, 2026");
  EXPECT_EQ(TodayRow(grid, 16),
            std::string(BoardKindNames[BoardKindFor(20261214)]) + ", 60 columns");
  EXPECT_EQ(TodayRow(grid, 18), "No scores yet.");
  EXPECT_EQ(TodayRow(grid, 19), "Be the first in.");
  // From noon on the fake clock to midnight is 12h 0m.
  EXPECT_EQ(TodayRow(grid, 20), "Next board 12h 0m");

  const std::vector<std::string> you = {"Today   not played", "Place   -", "Streak  -",
                                        "Month   -", "Make-ups none", "Keys    standard"};
  for (size_t i = 0; i < you.size(); ++i) EXPECT_EQ(You(grid, 15 + int32_t(i)), you[i]);
  EXPECT_EQ(grid.AttrAt(66, 15), 11);
  EXPECT_EQ(grid.AttrAt(67, 19), 8);

  // The menu: the first entry selected, each hot key in yellow.
  EXPECT_EQ(grid.Cells(15, 32, 49), "Play Today's Board");
  // The selected bar is background 1. Its hot key is foreground 14 (0x1E) and the rest of the
  // entry is foreground 15 (0x1F).
  EXPECT_EQ(grid.AttrAt(32, 15), 0x1E);
  EXPECT_EQ(grid.AttrAt(40, 15), 0x1F);
  EXPECT_EQ(grid.Cells(20, 32, 42), "Quit to BBS");
  // On an entry that is not selected, the hot key is 14 and the rest is 7.
  EXPECT_EQ(grid.AttrAt(32, 20), 14);
  EXPECT_EQ(grid.AttrAt(40, 20), 7);

  EXPECT_EQ(Trimmed(grid, 23), "Today's board is waiting for you.");
  EXPECT_EQ(Trimmed(grid, 22), "");
  EXPECT_EQ(grid.Row(24).substr(0, 9 + VersionText().size()), " Vexillo " + VersionText());
  EXPECT_EQ(grid.Row(24).substr(44, 34), "Up/Down + ENTER, or press a letter");
  EXPECT_TRUE(LogoShown);
}

TEST_F(MainMenuTest, PanelsAndSummaryFromTheScores) {
  // Ann's two games add up to 5,100 for the month. Bob's 7,000 leads today, so Ann is #2 of 2.
  // Rules(2, 0) opens two make-up days.
  WriteScores({Rec("Ann", 20261214, 5000), Rec("Bob", 20261214, 7000),
               Rec("Ann", 20261201, 100)});
  Rules(2, 0);
  const TScreenGrid grid = Menu();
  EXPECT_EQ(TodayRow(grid, 17), "2 players so far");
  EXPECT_EQ(TodayRow(grid, 18), "Leader");
  EXPECT_EQ(TodayRow(grid, 19), "7,000   Bob");
  EXPECT_EQ(grid.AttrAt(4, 19), 14);
  const std::vector<std::string> you = {"Today   5,000", "Place   #2 of 2", "Streak  1 day",
                                        "Month   5,100 (#2)", "Make-ups 2 open"};
  for (size_t i = 0; i < you.size(); ++i) EXPECT_EQ(You(grid, 15 + int32_t(i)), you[i]);
  EXPECT_EQ(grid.AttrAt(66, 15), 10);
  EXPECT_EQ(grid.AttrAt(67, 19), 14);
  EXPECT_EQ(Trimmed(grid, 23), "Today is done.  2 make-up days are open on the calendar.");
}

// Nine players of the 1st at 2,000,000 each put Ann at #10. As the total grows, "Month" loses
// letters so the number and the rank still end before the border in column 78.
TEST_F(MainMenuTest, PanelNumbersAreNeverCutAndKeepInsideTheBorder) {
  // The caller's month total at rank 10 behind nine players of the 1st: the total and the rank
  // stay whole inside the YOU panel's border, the label gives up the room.
  const struct {
    int32_t score;
    const char* month;
  } cases[] = {
      {99999, "Month   99,999 (#10)"},
      {123456, "Month  123,456 (#10)"},
      {1234567, "Mont 1,234,567 (#10)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month);
    std::vector<TPlayRec> recs;
    for (int32_t i = 0; i < 9; ++i) recs.push_back(Rec("P" + std::to_string(i), 20261201, 2000000));
    recs.push_back(Rec("Ann", 20261214, c.score));
    WriteScores(recs);
    const TScreenGrid grid = Menu();
    EXPECT_EQ(You(grid, 18), c.month);
    for (int32_t row = 15; row <= 20; ++row) EXPECT_EQ(grid.Cells(row, 78, 78), "\xB3") << row;
  }

  // A leader's score of a million or more: whole, one blank, then the name in the room left.
  const struct {
    int32_t score;
    const char* line;
  } leaders[] = {
      {999999, "999,999 Abcdefghijk"},
      {1234567, "1,234,567 Abcdefghi"},
      {1234567890, "1,234,567,890 Abcde"},
  };
  for (const auto& l : leaders) {
    SCOPED_TRACE(l.line);
    WriteScores({Rec("Abcdefghijklmnop", 20261214, l.score)});
    const TScreenGrid grid = Menu();
    EXPECT_EQ(TodayRow(grid, 19), l.line);
    EXPECT_EQ(grid.AttrAt(4, 19), 14);
    EXPECT_EQ(grid.AttrAt(22, 19), 15);
    EXPECT_EQ(grid.Cells(19, 23, 24), " \xB3");
  }
}

// Play-ahead from the 22nd on the 28th of December leaves the 29th, 30th and 31st: 3 days open.
TEST_F(MainMenuTest, WhatIsLeftToPlay) {
  const struct {
    int32_t today, makeupDays, aheadDay;
    std::vector<TPlayRec> recs;
    const char* youRow;
    const char* summary;
  } cases[] = {
      {20261214, 0, 0, {Rec("Ann", 20261201, 100)}, "Streak  0 days",
       "Today's board is waiting for you."},
      {20261228, 0, 22, {Rec("Ann", 20261228, 100)}, "Ahead   3 open",
       "Today is done.  3 days are open to play ahead on the calendar."},
      {20261228, 1, 22, {Rec("Ann", 20261228, 100)}, "Make-ups 1 open",
       "Today is done.  1 make-up and 3 play-ahead days are open on the calendar."},
      {20261214, 1, 0, {Rec("Ann", 20261214, 100)}, "Make-ups 1 open",
       "Today is done.  1 make-up day is open on the calendar."},
      {20261214, 0, 0, {Rec("Ann", 20261214, 100)}, "Make-ups none",
       "All caught up.  The next board drops in 12h 0m."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    WriteScores(c.recs);
    SetToday(c.today);
    Rules(c.makeupDays, c.aheadDay);
    const TScreenGrid grid = Menu();
    const std::string row = c.youRow;
    // rfind with position 0 tests for a prefix. A Streak row sits on row 17 and the other rows on
    // row 19.
    EXPECT_EQ(You(grid, row.rfind("Streak", 0) == 0 ? 17 : 19), row);
    EXPECT_EQ(Trimmed(grid, 23), c.summary);
  }
}

TEST_F(MainMenuTest, LeaderNamesAndLeaguePlayers) {
  WriteScores({Rec("Abcdefghijklmnopqrstuvwxy", 20261214, 9999)});
  TScreenGrid grid = Menu();
  // A long name is cut to 11 characters after the score and its padding.
  EXPECT_EQ(TodayRow(grid, 19), "9,999   Abcdefghijk");

  WriteScores({});
  const struct {
    int32_t bbses;
    const char* line;
  } cases[] = {{3, "12 players, 3 BBSes"}, {10, "12 players, 10 BBSe"}};
  for (const auto& c : cases) {
    TLeagueRecs recs;
    for (int32_t i = 0; i < 12; ++i)
      recs.push_back({uint16_t(1 + i % c.bbses),
                      Rec("P" + std::to_string(i), 20261214, 1000 + (i == 4 ? 5000 : i))});
    LeagueOf(recs);
    grid = Menu();
    EXPECT_EQ(grid.Cells(14, 2, 21), "\xDA\xC4 TODAY \xFA LEAGUE \xC4\xC4");
    // "BBSes" is cut to fit the 19 columns of the row.
    EXPECT_EQ(TodayRow(grid, 17), c.line);
    EXPECT_EQ(TodayRow(grid, 19), "6,000   P4");
    EXPECT_EQ(TodayRow(grid, 20), BBSNameOf(uint16_t(1 + 4 % c.bbses)));
    EXPECT_EQ(Trimmed(grid, 13), "same gems \xFA every player \xFA every BBS \xFA every day");
  }
}

TEST_F(MainMenuTest, NamesNeverDrawOnAnyMenuScreen) {
  // Escape sequences in the caller's name, in a name stored in vexil.dat, in this BBS's name and
  // the league's (both from vexil.ini): every screen shows them with "?" for each control byte.
  CurrentUser = "Ann\x1b[2J\x1b[5;41mExample";
  const std::string caller = "Ann?[2J?[5;41mExample";
  const std::string leader = "Zed?[2J?[5;41mNull";
  WriteScores({Rec("Zed\x1b[2J\x1b[5;41mNull", 20261214, 7000)});
  LeagueOf({});
  BBSName = "Home\x1b[5;41mBase";
  LeagueName = "Gem\x1b[5;41mLeague";
  const std::string sent = Run("c\x1bs\x1bk\x1bh q");
  EXPECT_EQ(sent.find("\x1b[5;41m"), std::string::npos);
  // Menu, calendar, menu, scoreboards, menu, keys, menu, how to play, menu: no other clear.
  const std::vector<TScreenGrid> frames = Frames(sent);
  // Every screen clears once, so the menu and four entries, each followed by the menu again, make
  // nine frames.
  ASSERT_EQ(frames.size(), 9u);
  for (const size_t menu : {0u, 2u, 4u, 6u, 8u}) {
    SCOPED_TRACE(menu);
    EXPECT_EQ(TodayRow(frames[menu], 19), "7,000   " + leader.substr(0, 11));
    EXPECT_EQ(TodayRow(frames[menu], 20), "Home?[5;41mBase");
    EXPECT_EQ(Trimmed(frames[menu], 22).substr(0, 16), "Gem?[5;41mLeague");
  }
  const struct {
    size_t frame;
    const char* title;
  } titled[] = {{1, "CALENDAR"}, {3, "LEAGUE SCOREBOARDS"}, {5, "YOUR KEYS"}, {7, "HOW TO PLAY"}};
  for (const auto& t : titled) {
    SCOPED_TRACE(t.title);
    // The caller's name is right-aligned on the title row and ends one column before the 80th.
    EXPECT_EQ(frames[t.frame].Row(1).substr(80 - caller.size() - 1, caller.size()), caller);
    EXPECT_NE(frames[t.frame].Row(1).find(t.title), std::string::npos);
  }
  EXPECT_EQ(frames[1].Cells(8, 61, 79), (" " + leader).substr(0, 19));
  EXPECT_EQ(frames[1].Cells(9, 61, 79), PadRight(" Home?[5;41mBase", 19));
  EXPECT_EQ(frames[3].Cells(3, 3, 18), "Gem?[5;41mLeague");
  bool listed = false;
  for (int32_t row = 8; row <= 21; ++row)
    listed |= frames[3].Row(row).find(leader) != std::string::npos;
  EXPECT_TRUE(listed) << "the day's list shows the name";
}

// The keypad digits 8 and 2 move the bar like Up and Down across the six entries on rows 15 to 20,
// and column 40 shows which one is lit.
TEST_F(MainMenuTest, KeysMoveTheBarAndQuit) {
  const struct {
    const char* keys;
    int32_t selectedRow;
  } cases[] = {
      {"8q", 20},                          // up from the first wraps to the last
      {"222222q", 15},                     // six down come back round
      {"\x1b[B\x1b[B\x1b[AQ", 16},
      {"x2\x1b[5~q", 16},                  // other keys do nothing
      {"2\x1b", 16},                       // ESC quits at once
  };
  for (const auto& c : cases) {
    const TScreenGrid grid = Menu(c.keys);
    for (int32_t row = 15; row <= 20; ++row)
      EXPECT_EQ(grid.AttrAt(40, row), row == c.selectedRow ? 0x1F : 7) << c.keys << " " << row;
  }
}

TEST_F(MainMenuTest, AnEntryRunsAndTheMenuIsDrawnAgain) {
  // h opens How to Play. The keys after it bring the menu back, and q leaves it.
  const std::vector<TScreenGrid> frames = Frames(Run("h q"));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[1].Row(1).find("HOW TO PLAY"), std::string::npos);
  // The entry stays selected, and the logo is drawn at once the second time.
  EXPECT_EQ(frames[2].AttrAt(40, 19), 0x1F);
  EXPECT_EQ(frames[2].Cells(2, 24, 25), "\xDB\xDE");
}

TEST_F(MainMenuTest, GemsFallBesideTheLogo) {
  // Nothing is typed ahead, so the menu runs until the idle warning sends q. In that time the gems
  // beside the logo keep falling.
  KeysLater("q");  // the menu waits nine seconds for it
  const TScreenGrid grid = Menu("");
  for (const TSideColumn& column : SideColumns) {
    for (int32_t row = 2; row <= 12; ++row) {
      // A gem fills three rows from its column's Top, and all other rows of rows 2 to 12 stay
      // blank.
      const bool gem = row >= column.Top && row <= column.Top + 2;
      EXPECT_EQ(grid.Cells(row, column.X, column.X + 2) != "   ", gem) << column.X << " " << row;
    }
  }
  // Both moved a row every 260 ms, the second six rows behind the first.
  EXPECT_EQ((SideColumns[0].Top - SideColumns[1].Top + 15) % 15, 6);
}

TEST_F(MainMenuTest, AlreadyPlayedOffersTheCalendar) {
  const struct {
    int32_t today, makeupDays, aheadDay;
    std::vector<std::string> lines;
    const char* keys;
    int32_t calendarOn;  // 0: the calendar is not opened
  } cases[] = {
      {20261214, 2, 0,
       {"You've already played today's board.", "", "You have 2 make-up days open.",
        "Do you want to play one of them now?", "", "Y  pick a day        N  not now"},
       "y\x1b", 20261213},
      {20261228, 0, 22,
       {"You've already played today's board.", "", "No make-ups are waiting, but you can play",
        "ahead: 3 days of December are open.", "Do you want to play one now?", "",
        "Y  pick a day        N  not now"},
       "\r\x1b", 20261229},
      {20261228, 1, 22,
       {"You've already played today's board.", "", "You have 1 make-up day open, and",
        "3 days of December you can play ahead.", "Do you want to play one of them now?", "",
        "Y  pick a day        N  not now"},
       "n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    SetToday(c.today);
    WriteScores({Rec("Ann", c.today, 100)});
    Rules(c.makeupDays, c.aheadDay);
    // InitCalendar resets the cursor to 0, so a cursor still at 0 afterwards shows the calendar
    // never opened.
    InitCalendar();
    KeysLater(c.keys);
    const std::string sent = Sent("", [] { PlayToday(); });
    TScreenGrid box;
    // Only what came before the first screen clear is kept, so the grid holds the question box
    // drawn over the menu.
    box.Feed(sent.substr(0, sent.find("\x1b[2J")));
    // The box is the lines plus four rows of frame and padding, centred in 24 rows. With 6 lines:
    // (24 - 10) / 2 + 1 = 8.
    const int32_t top = (24 - int32_t(c.lines.size() + 4)) / 2 + 1;
    EXPECT_NE(box.Row(top).find(" ALREADY PLAYED "), std::string::npos);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      std::string row = box.Row(top + 2 + int32_t(i));
      EXPECT_NE(row.find(c.lines[i]), std::string::npos) << c.lines[i];
    }
    // Y opens the calendar on yesterday, the 13th, and Enter on the 29th, the first play-ahead
    // day. N leaves it closed.
    EXPECT_EQ(CalState.Cursor, c.calendarOn);
  }
}

TEST_F(MainMenuTest, AllCaughtUpTellsWhenPlayAheadOpens) {
  SetToday(20260114);
  StartDate = 20260101;
  WriteScores({Rec("Ann", 20260114, 100)});
  Rules(0, 22);
  KeysLater("x");
  // Every day that can be played is done, so PlayToday shows the box. KeysLater's x closes it.
  const TScreenGrid grid = Screen("", [] { PlayToday(); });
  const std::vector<std::string> lines = {
      "You've already played today's board,", "and every other available day too.", "",
      "Sorry - try back tomorrow!", "The next board drops in 12h 0m.", "",
      "Going away?  From the 22nd you can", "play the rest of January ahead.", "",
      "Press any key"};
  const int32_t top = (24 - int32_t(lines.size() + 4)) / 2 + 1;
  EXPECT_NE(grid.Row(top).find(" ALL CAUGHT UP "), std::string::npos);
  EXPECT_EQ(grid.AttrAt(40, top + int32_t(lines.size()) + 3), 11);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string row = Trimmed(grid, top + 2 + int32_t(i));
    // The frame's character is dropped from each end before the centred text is trimmed. An empty
    // line trims to "".
    row = row.substr(1, row.size() - 2);  // inside the frame
    const size_t first = row.find_first_not_of(' ');
    row = first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1);
    EXPECT_EQ(row, lines[i]);
  }
}

}  // namespace
}  // namespace vexil
