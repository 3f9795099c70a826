#include "menus/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "engine/daystate.h"
#include "platform/files.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

// The calendar on a fake today, with this BBS's rules: started on the 3rd of March 2026, five
// make-up days, play-ahead from the 22nd.
class Calendar : public TScreenTest {
protected:
  void SetUp() override {
    TScreenTest::SetUp();
    SetToday(2026, 3, 10);
    StartDate = 20260303;
    MakeupDays = 5;
    PlayAheadDay = 22;
    UpdateEffectiveRules();
  }

  // The visit starts on that day, or its clocks would count months of it.
  void SetToday(int32_t year, int32_t month, int32_t day) {
    clock.SetLocal(year, month, day, 12);
    Session.TimeOn = Session.LastTick = LastKey.KeyTime = NowDateTime();
  }
  void AheadFrom(int32_t day) {
    PlayAheadDay = day;
    UpdateEffectiveRules();
  }

  // The calendar opened on date with keys waiting; ESC leaves it.
  std::string Run(const std::string& keys, int32_t date = 0) {
    return Sent(keys + "\x1b", [&] {
      try {
        CalendarScreen(date);
      } catch (const TProgramEnded& e) {
        ADD_FAILURE() << "ended " << e.code << ConsoleText();
      }
    });
  }
  TScreenGrid Shown(const std::string& keys, int32_t date = 0) {
    TScreenGrid grid;
    grid.Feed(Run(keys, date));
    return grid;
  }

  // The second row of a day's cell and its colour.
  static std::string CellText(const TScreenGrid& grid, int32_t date) {
    int32_t x, y;
    DayCellPos(date, x, y);
    return grid.Cells(y + 1, x, x + 6);
  }
  static uint8_t CellColour(const TScreenGrid& grid, int32_t date) {
    int32_t x, y;
    DayCellPos(date, x, y);
    return grid.AttrAt(x, y + 1);
  }
  static std::string Panel(const TScreenGrid& grid, int32_t row) { return grid.Cells(row, 61, 79); }
  static std::string MessageLine(const TScreenGrid& grid) { return grid.Cells(23, 2, 59); }
};

TEST_F(Calendar, CellPositionsStartOnSunday) {
  const struct {
    int32_t date, x, y;
  } cases[] = {
      {20260301, 3, 4},    // a Sunday: the first column
      {20260801, 51, 4},   // a Saturday: the last column
      {20260802, 3, 7},
      {20260831, 11, 19},  // a 31-day month from a Saturday takes six week rows
      {20260228, 51, 13},  // a February from a Sunday takes four
  };
  for (const auto& c : cases) {
    int32_t x, y;
    DayCellPos(c.date, x, y);
    EXPECT_EQ(x, c.x) << c.date;
    EXPECT_EQ(y, c.y) << c.date;
  }
}

TEST_F(Calendar, CellsShowEachDayAsItStands) {
  WriteScores({Rec("Bob", 20260304, 900), Rec("Ann", 20260305, 500, 10, 20260306),
               Rec("Ann", 20260310, 123456), Rec("Bob", 20260310, 700)});
  const struct {
    int32_t date;
    const char* text;
    uint8_t colour;
  } cases[] = {
      {20260302, "       ", 8},             // before the start
      {20260303, " missed", 8},             // closed, nobody played
      {20260304, " missed", 8},             // closed: another caller's score does not count
      {20260305, "   500 ", 47},            // the caller's make-up
      {20260309, "MAKE-UP", 110},
      {20260310, "123,45 ", 63},            // today's score, cut to six characters
      {20260311, "  \xFA \xFA \xFA", 8},    // not dealt yet
  };
  const TScreenGrid grid = Shown("");
  for (const auto& c : cases) {
    EXPECT_EQ(CellText(grid, c.date), c.text) << c.date;
    EXPECT_EQ(CellColour(grid, c.date), c.colour) << c.date;
  }
  // The caller leads both days played: a yellow star on the cell's own background.
  int32_t x, y;
  DayCellPos(20260310, x, y);
  EXPECT_EQ(grid.Cells(y, x, x + 6), " 10  * ");
  EXPECT_EQ(grid.AttrAt(x + 5, y), (63 & 240) | 14);
  DayCellPos(20260305, x, y);
  EXPECT_EQ(grid.AttrAt(x + 5, y), (47 & 240) | 14);
  // The cursor's marks around today.
  DayCellPos(20260310, x, y);
  EXPECT_EQ(grid.Cells(y + 1, x - 1, x - 1), "\xAF");
  EXPECT_EQ(grid.Cells(y + 1, x + 7, x + 7), "\xAE");
  EXPECT_EQ(grid.AttrAt(x - 1, y), 15);

  // Title, month and week days; nothing earlier or later to step to.
  EXPECT_EQ(grid.Row(1).substr(1, 7), "Vexillo");
  EXPECT_EQ(grid.Cells(2, 22, 37), "   March 2026   ");
  EXPECT_EQ(grid.Cells(3, 3, 9), "  Sun  ");
  EXPECT_EQ(grid.Cells(3, 51, 57), "  Sat  ");

  // The panel: the day, then the caller's month.
  const std::vector<std::string> panel = {
      "SELECTED DAY       ", "Tue Mar 10, 2026   ", std::string(BoardKindNames[BoardKindFor(20260310)]) + " board",
      "You: 123,456       ", "Top: 123,456       ", " Ann               ",
      "                   ", "YOUR MAR           ", "Played  2 of 8     ",
      "Points  123,956    ", "Rank    #1 of 2    ", "Wins    2          ",
      "                   ", "KEY                "};
  for (size_t i = 0; i < panel.size(); ++i)
    EXPECT_EQ(Panel(grid, 3 + int32_t(i)), PadRight(panel[i], 19)) << "row " << 3 + i;
  EXPECT_EQ(grid.AttrAt(61, 6), 10);
  EXPECT_EQ(grid.Cells(22, 61, 76), "     Play ahead ");
  EXPECT_EQ(grid.AttrAt(61, 22), 95);
  EXPECT_EQ(Trimmed(grid, 24), "Arrows Move   , . Month   T Today   ENTER Play / View   ESC Back");
}

TEST_F(Calendar, AheadDaysAndNoPlayAheadKey) {
  AheadFrom(5);
  TScreenGrid grid = Shown("");
  EXPECT_EQ(CellText(grid, 20260311), " AHEAD ");
  EXPECT_EQ(CellColour(grid, 20260311), 95);
  AheadFrom(0);
  grid = Shown("");
  EXPECT_EQ(CellText(grid, 20260311), "  \xFA \xFA \xFA");
  EXPECT_EQ(grid.Cells(21, 66, 76), "You lead it");
  EXPECT_EQ(grid.Cells(22, 61, 80), std::string(20, ' '));
}

TEST_F(Calendar, CursorStaysWithinTheSelectableRange) {
  const struct {
    const char* what;
    int32_t start, today, open;
    std::string keys;
    int32_t cursor;
  } cases[] = {
      {"before the first date", 20260303, 20260310, 20250101, "", 20260301},
      {"after the last date", 20260303, 20260310, 20261231, "", 20260331},
      {"no month before the first", 20260303, 20260310, 0, ",", 20260301},
      {"no month after today's", 20260303, 20260310, 0, ".", 20260331},
      {"PgUp and PgDn", 20260303, 20260310, 0, "\x1b[5~", 20260301},
      {"from the 31st to a 30-day month", 20260101, 20261214, 20261031, ">", 20261130},
      {"from the 31st back to February", 20260101, 20261214, 20260331, "[", 20260228},
      {"Up from the first week", 20260101, 20261214, 20260103, "8", 20260101},
      {"Down past the end of the month", 20260101, 20261214, 20261230, "\x1b[B", 20261231},
      {"T to today", 20260101, 20261214, 20260501, "t", 20261214},
      {"Home to today", 20260101, 20261214, 20260501, "\x1b[H", 20261214},
      {"arrows by a day and a week", 20260101, 20261214, 20261110, "6\x1b[C4\x1b[A2\x1b[D",
       20261110},
  };
  for (const auto& c : cases) {
    StartDate = c.start;
    SetToday(c.today / 10000, c.today / 100 % 100, c.today % 100);
    Run(c.keys, c.open);
    EXPECT_EQ(CalState.Cursor, c.cursor) << c.what;
  }
}

TEST_F(Calendar, MonthMarksAndRedraws) {
  SetToday(2026, 12, 14);
  StartDate = 20260101;
  // T from an earlier month draws the whole screen again, for December.
  const std::vector<TScreenGrid> frames = Frames(Run("t", 20261015));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Trimmed(frames[0], 2), "\xAE  October 2026  \xAF");
  EXPECT_EQ(Trimmed(frames[1], 2), "\xAE  December 2026");
  // A move within the month redraws no screen, and blanks a message left on the line.
  const std::vector<TScreenGrid> moved = Frames(Run("\r\x1b[D", 20261220));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(MessageLine(moved[0]), std::string(58, ' '));
  EXPECT_EQ(CalState.Message, "");
}

TEST_F(Calendar, ChoosingADayThatCannotBePlayed) {
  WriteScores({Rec("Bob", 20260304, 900)});
  const struct {
    const char* what;
    int32_t aheadDay, date;
    const char* message;
  } cases[] = {
      {"play-ahead still to open", 22, 20260315,
       "The rest of March opens for play-ahead on the 22nd."},
      {"no play-ahead on this BBS", 0, 20260315, "That board has not been dealt yet."},
      {"closed, though another caller played it", 22, 20260304,
       "That day is closed, and nobody played it."},
      {"before the start", 22, 20260301, "That is before Vexillo started here."},
  };
  for (const auto& c : cases) {
    AheadFrom(c.aheadDay);
    const TScreenGrid grid = Shown("\r", c.date);
    EXPECT_EQ(MessageLine(grid), CenterText(c.message, 58)) << c.what;
    EXPECT_EQ(grid.AttrAt(2, 23), 14) << c.what;
  }
}

TEST_F(Calendar, AScorePlayedAheadStaysSealed) {
  SetToday(2026, 3, 22);
  WriteScores({Rec("Ann", 20260325, 4321, 10, 20260322)});
  const TScreenGrid grid = Shown("\r", 20260325);
  EXPECT_EQ(CellText(grid, 20260325), " 4,321 ");
  EXPECT_EQ(CellColour(grid, 20260325), 47);
  EXPECT_EQ(MessageLine(grid), CenterText("Banked: 4,321.  It joins the scoreboards on Mar 25.", 58));
  EXPECT_EQ(grid.AttrAt(2, 23), 13);
  EXPECT_EQ(Panel(grid, 6), PadRight("You: 4,321", 19));
  EXPECT_EQ(Panel(grid, 7), PadRight("Sealed until then", 19));
  EXPECT_EQ(grid.AttrAt(61, 7), 13);
  EXPECT_EQ(Panel(grid, 15), PadRight("Ahead   1 banked", 19));
}

TEST_F(Calendar, ChoosingAPlayedDayOpensItsScoreboard) {
  WriteScores({Rec("Ann", 20260310, 800), Rec("Bob", 20260310, 700)});
  const std::vector<TScreenGrid> frames = Frames(Run("\r\x1b"));
  ASSERT_EQ(frames.size(), 3u);  // the calendar, the Day scoreboard of today, the calendar
  EXPECT_NE(frames[1].Row(1).find("SCOREBOARDS"), std::string::npos);
  EXPECT_NE(frames[1].Row(4).find("Tue Mar 10, 2026"), std::string::npos);
  EXPECT_NE(frames[2].Row(1).find("CALENDAR"), std::string::npos);
}

// Today chosen with Enter, and another Enter typed ahead: it does not answer the board preview,
// whose Enter spends the day's one try. ESC pressed once the preview shows goes back to the
// calendar (a second ESC leaves it), and nothing is written.
TEST_F(Calendar, AnEnterTypedAheadLeavesThePreviewWaiting) {
  KeysLater("\x1b\x1b");
  const std::vector<TScreenGrid> frames = Frames(Run("\r\r"));
  ASSERT_EQ(frames.size(), 3u);  // the calendar, the preview, the calendar
  EXPECT_NE(frames[1].Row(1).find("TODAY'S BOARD"), std::string::npos);
  EXPECT_NE(frames[2].Row(1).find("CALENDAR"), std::string::npos);
  EXPECT_FALSE(FileExists(dir.Path("vexil.dat")));
}

TEST_F(Calendar, LeagueDayShowsTheWinnersBBS) {
  LeagueOf({{2, Rec("Zed", 20260310, 5000)}, {1, Rec("Ann", 20260310, 100)}});
  const TScreenGrid grid = Shown("");
  EXPECT_EQ(Panel(grid, 7), PadRight("Top: 5,000", 19));
  EXPECT_EQ(Panel(grid, 8), PadRight(" Zed", 19));
  EXPECT_EQ(Panel(grid, 9), PadRight(" The Other Place", 19));
  EXPECT_EQ(Panel(grid, 10), PadRight("YOUR MAR \xFA LEAGUE", 19));
}

TEST_F(Calendar, ControlBytesInANameNeverReachTheCaller) {
  LeagueOf({{2, Rec("Z\x1b[2Jd", 20260310, 5000)}});
  const TScreenGrid grid = Shown("");
  EXPECT_EQ(Panel(grid, 8), PadRight(" Z?[2Jd", 19));
}

}  // namespace
}  // namespace vexil
