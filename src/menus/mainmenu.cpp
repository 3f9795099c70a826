/*
 * Builds and runs the main menu. MainMenu loops, and before each full redraw it reloads the scores
 * and syncs with the league when a sync is due. DrawMainMenu then builds the screen from those
 * scores. Between keys the loop waits without blocking, so the two side columns of gems can step
 * every 260 ms. Up/Down (or 2/8) moves the highlight by redrawing only the two entries involved.
 * ENTER, space, ESC or a hotkey runs an entry through RunEntry, after which the whole screen is
 * rebuilt. LogoShown makes the logo animate only on the first draw.
 */
#include "menus/mainmenu.h"

#include <algorithm>
#include <tuple>

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/daystate.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/standings.h"
#include "league/exchange.h"
#include "menus/calendar.h"
#include "menus/msgbox.h"
#include "menus/sblines.h"
#include "menus/scoreboard.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "play/gameflow.h"
#include "play/keyeditor.h"
#include "play/keys.h"
#include "play/playscreen.h"

namespace vexil {

// The order here is the entry number used by MenuHotkeys, MenuGems and RunEntry's cases.
// DrawMenuItem prints the hotkey and then the label from its second character, so each label must
// begin with its hotkey letter.
const char* const MenuLabels[MenuCount] = {"Play Today's Board", "Calendar & Make-Ups",
                                           "Scoreboards",        "Keys & Controls",
                                           "How to Play",        "Quit to BBS"};
const char MenuHotkeys[MenuCount] = {'P', 'C', 'S', 'K', 'H', 'Q'};
// The gem drawn beside each entry, by the same index as MenuLabels.
const uint8_t MenuGems[MenuCount] = {1, 4, 3, 2, 6, 5};
// Picked per letter of the logo as (letter position + line offset) mod 9.
const uint8_t LogoColours[9] = {1, 2, 3, 4, 5, 6, 1, 2, 3};

// DrawBigWord looks a letter up here and uses its position as the row of LogoFont; a letter
// missing from this string is skipped.
const char* const LogoLetters = "VEXILO";
const char* const LogoFont[][5] = {
    {"#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#####", "#....", "####.", "#....", "#####"},  // E
    {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // X
    {"#####", "..#..", "..#..", "..#..", "#####"},  // I
    {"#....", "#....", "#....", "#....", "#####"},  // L
    {".###.", "#...#", "#...#", "#...#", ".###."},  // O
};

// False until the first DrawMainMenu, so only that draw animates the logo; InitMainMenu clears it
// again.
bool LogoShown = false;
std::array<TSideColumn, 2> SideColumns;

namespace {

// The product's name on the two logo lines; a line holds at most five letters, or it would
// reach the side columns.
constexpr const char* LogoUpper = "VEX";
constexpr const char* LogoLower = "ILLO";
// Time between two steps of the side columns.
constexpr int32_t AnimationStepMs = 260;
// The shortest idle wait, and the one used while an escape sequence is half read.
constexpr int32_t IdlePauseMs = 15;
// The pause after each row the animated logo reveals: two words of five rows give ten pauses, 550
// ms in all.
constexpr int32_t LogoStepMs = 55;
const std::string Dot = "\xFA";

// The TODAY panel's leader line: the name's place after the score, and its last column.
constexpr int32_t LeaderNameCol = 12;
constexpr int32_t LeaderNameEnd = 22;
// The YOU panel: labels, values, and the last column inside its border.
constexpr int32_t YouLabelCol = 58;
constexpr int32_t YouValueCol = 66;
constexpr int32_t YouRight = 77;

// Each letter is 12 columns apart and 10 wide, so a word of n letters spans 12n-2 columns;
// starting at 42-6n centres it near column 40. For example, "VEX" starts at 24 and "ILLO" at 18.
int32_t LogoLineColumn(const std::string& word) { return 42 - 6 * int32_t(word.size()); }

// Fills the TODAY box at columns 2-24, rows 14-21; a negative winner means nobody has a score for
// the day. The text starts at column 4, so 19 characters fit inside the border, which is why the
// league counts are cut there.
void TodayPanel(int32_t t, const TIdxArr& ranking, int32_t winner) {
  DrawBox(2, 14, 23, 8, 8, LeagueView ? "TODAY " + Dot + " LEAGUE" : std::string("TODAY"), 11);
  WriteAt(4, 15, 15, LongDateText(t));
  WriteAt(4, 16, 7,
          std::string(BoardKindNames[BoardKindFor(t)]) + ", " + std::to_string(PiecesFor(t)) +
              " columns");
  const int32_t players = int32_t(ranking.size());
  if (winner >= 0) {
    if (LeagueView)
      WriteAt(4, 17, 8,
              (CountText(players, "player", "players") + ", " +
               CountText(CountDistinctBBS(ranking), "BBS", "BBSes"))
                  .substr(0, 19));
    else
      WriteAt(4, 17, 8, CountText(players, "player", "players") + " so far");
    const TPlayRec& leader = ViewRecs[size_t(winner)];
    WriteAt(4, 18, 3, "Leader");
    // A score of a million or more is never cut: the name gives up the room, one blank kept.
    const std::string score = Thousands(leader.Score());
    // Example: "12,345" ends at column 9, so the name starts at 12 and may take 11 characters.
    // "1,234,567" pushes the name to column 14, leaving it 9.
    const int32_t nameX = std::max(LeaderNameCol, 4 + int32_t(score.size()) + 1);
    WriteAt(4, 19, 14, PadRight(score, nameX - 4));
    WriteAt(nameX, 19, 15,
            PrintableName(leader.Name().substr(0, size_t(std::max(0, LeaderNameEnd + 1 - nameX)))));
  } else {
    WriteAt(4, 18, 8, "No scores yet.");
    WriteAt(4, 19, 8, "Be the first in.");
  }
  // With a leader in the league view, the last line names the leader's BBS; otherwise it counts
  // down to the next board.
  if (LeagueView && winner >= 0)
    WriteAt(4, 20, 8, PrintableName(ShortBBSName(ViewBBSOf(winner), 19)));
  else
    WriteAt(4, 20, 8, "Next board " + NextBoardInText());
}

// A label and its number on the YOU panel, the number from column 66. A number too wide for the
// panel is never cut and never covers the border: it moves left, and the label gives up the room
// (one blank kept between them).
void YouLine(int32_t row, const std::string& label, const std::string& value) {
  // The value is right-aligned to end at column 77, but never starts left of 58 or right of 66.
  // Example: "#3 of 12" would start at 70 and is held at 66, leaving the label 7 characters.
  // "12,345,678 (#1)" starts at 63, cutting the label to "Mont".
  const int32_t x = std::clamp(YouRight + 1 - int32_t(value.size()), YouLabelCol, YouValueCol);
  const std::string shown = label.substr(0, size_t(std::max(0, x - 1 - YouLabelCol)));
  WriteAt(YouLabelCol, row, 7,
          PadRight(shown, x - YouLabelCol) + value.substr(0, size_t(YouRight + 1 - x)));
}

// own indexes LocalRecs for the caller's record today (negative when unplayed). A negative streak
// prints "-"; c counts make-ups and a counts play-ahead days.
void YouPanel(int32_t t, int32_t own, const TIdxArr& ranking, int32_t streak, int32_t c,
              int32_t a) {
  DrawBox(56, 14, 23, 8, 8, "YOU", 11);
  if (own >= 0) {
    WriteAt(58, 15, 7, "Today   ");
    WriteAt(66, 15, 10, Thousands(LocalRecs[size_t(own)].Score()));
    // Starts at 1 and takes the position of the last entry in the ranking that IsMine accepts.
    int32_t place = 1;
    for (size_t i = 0; i < ranking.size(); ++i)
      if (IsMine(ranking[i])) place = int32_t(i) + 1;
    YouLine(16, "Place", "#" + std::to_string(place) + " of " + std::to_string(ranking.size()));
  } else {
    WriteAt(58, 15, 7, "Today   ");
    WriteAt(66, 15, 11, "not played");
    WriteAt(58, 16, 7, "Place   -");
  }
  WriteAt(58, 17, 7, streak >= 0 ? "Streak  " + CountText(streak, "day", "days") : "Streak  -");
  TStandArr month;
  // Dropping the day gives the month's bounds: 20250214 gives 20250201 to 20250231. Day 31 is only
  // an upper bound, so it serves every month.
  BuildStandings(month, t / 100 * 100 + 1, t / 100 * 100 + 31);
  const int32_t rank = MyStandingRank(month);
  if (rank > 0)
    YouLine(18, "Month",
            Thousands(month[size_t(rank - 1)].Total) + " (#" + std::to_string(rank) + ")");
  else
    WriteAt(58, 18, 7, "Month   -");
  // The row shows play-ahead days only when no make-ups are open; otherwise it shows the make-up
  // count or "none".
  if (c == 0 && a > 0) {
    WriteAt(58, 19, 7, "Ahead");
    WriteAt(66, 19, 13, std::to_string(a) + " open");
  } else {
    WriteAt(58, 19, 7, "Make-ups");
    if (c > 0)
      WriteAt(67, 19, 14, std::to_string(c) + " open");
    else
      WriteAt(67, 19, 8, "none");
  }
  WriteAt(58, 20, 7, "Keys    ");
  if (KeysCustom)
    WriteAt(66, 20, 15, "your own");
  else
    WriteAt(66, 20, 8, "standard");
}

// Chooses one of five lines: unplayed today, both kinds open, make-ups only, play-ahead only, or
// nothing left.
std::string SummaryLine(int32_t own, int32_t c, int32_t a) {
  if (own < 0) return "Today's board is waiting for you.";
  if (c > 0 && a > 0)
    return "Today is done.  " + CountText(c, "make-up", "make-ups") + " and " +
           CountText(a, "play-ahead day", "play-ahead days") + " are open on the calendar.";
  if (c > 0)
    return "Today is done.  " + CountText(c, "make-up day is", "make-up days are") +
           " open on the calendar.";
  if (a > 0)
    return "Today is done.  " + CountText(a, "day is", "days are") +
           " open to play ahead on the calendar.";
  return "All caught up.  The next board drops in " + NextBoardInText() + ".";
}

// Runs entry p; gives true when it is the quit.
bool RunEntry(int32_t p) {
  // The cases follow MenuLabels' order. Entry 5 and any other number fall to the default, which
  // means quit.
  switch (p) {
    case 0: PlayToday(); break;
    case 1: CalendarScreen(0); break;
    case 2: Scoreboards(0, 0); break;
    case 3: KeysScreen(); break;
    case 4: HowToPlayScreen(); break;
    default: return true;
  }
  return false;
}

// The entry a key chooses, -1 for none.
int32_t ChosenEntry(int32_t key, int32_t selected) {
  // 13 is ENTER and 27 is ESC, which picks Quit. The loop has already upper-cased the key, so
  // lower-case hotkeys match too.
  if (key == 13 || key == ' ') return selected;
  if (key == 27) return 5;
  for (int32_t p = 0; p < MenuCount; ++p)
    if (key == MenuHotkeys[p]) return p;
  return -1;
}

}  // namespace

void InitMainMenu() {
  LogoShown = false;
  SideColumns = {};
}

void MainMenu() {
  // Runs before the two columns are dealt from RandomInt.
  Randomize();
  SideColumns[0].X = 4;
  SideColumns[1].X = 74;
  DealSideColumn(SideColumns[0]);
  DealSideColumn(SideColumns[1]);
  // The right column starts six rows higher than the left (-2), so the two fall out of step.
  SideColumns[1].Top = -8;
  int32_t selected = 0;
  bool redraw = true;
  // Zero makes the first idle poll step the columns at once.
  int64_t nextStep = 0;
  for (;;) {
    if (redraw) {
      // The one load of the redraw: the league's check and the screen both use it; an exchange
      // it leads to is loaded in as well, so that the menu shows what it brought.
      LoadScores();
      // The second load brings in whatever the exchange wrote before the screen is drawn.
      if (LeagueSyncDue()) {
        SyncWithLeague(false);
        LoadScores();
      }
      DrawMainMenu(selected, !LogoShown);
      LogoShown = true;
      FlushOut();
      redraw = false;
    }
    // A zero key means nothing was waiting.
    const int32_t key = UpCaseAscii(ReadKeyNB());
    if (key == 0) {
      if (NowMs() >= nextStep) {
        StepSideAnimation();
        FlushOut();
        nextStep = NowMs() + AnimationStepMs;
      }
      // Nothing is due before a key or the next animation step: the pause waits for either (a key
      // ends it at once), rather than in blind slices that would wake the door 67 times a second.
      // A half-read escape sequence keeps the short pause, so a lone ESC is known in time.
      const int64_t untilStep = nextStep - NowMs();
      // Example: with 100 ms left the wait is 100 ms; when the step is already overdue, the clamp
      // makes it 15 ms.
      WaitInput(KeyState != 0 ? IdlePauseMs
                              : int32_t(std::clamp<int64_t>(untilStep, IdlePauseMs, AnimationStepMs)));
      continue;
    }
    if (key == kcDown || key == '2' || key == kcUp || key == '8') {
      DrawMenuItem(selected, false);
      // Adding MenuCount-1 mod MenuCount steps back with wrap-around: Up from entry 0 lands on 5.
      selected = (selected + (key == kcDown || key == '2' ? 1 : MenuCount - 1)) % MenuCount;
      DrawMenuItem(selected, true);
      FlushOut();
      continue;
    }
    const int32_t chosen = ChosenEntry(key, selected);
    // Unknown keys cause no redraw.
    if (chosen < 0) continue;
    // Keeps the highlight on the entry just run when the menu comes back.
    selected = chosen;
    if (RunEntry(chosen)) return;
    // The entry's screen replaced the menu and may have changed scores, so everything is redrawn
    // and reloaded.
    redraw = true;
  }
}

void DrawMainMenu(int32_t selected, bool animate) {
  const int32_t t = Today();
  // The streak is taken under the local view, before ViewForDate(t) sets the view the rest of the
  // screen is drawn from.
  LocalView();
  // Only the caller's own row is shown: the other players' rows are not worked out.
  TStand mine;
  // The range 0..99999999 spans every YYYYMMDD date; the streak is -1 when the caller has no
  // standing.
  const int32_t streak = MyStanding(mine, 0, 99999999) ? mine.CurrentStreak : -1;
  ViewForDate(t);

  ClearScreen();
  ShowCursor(false);
  DrawLogo(animate);
  WriteCentered(13, 8,
                LeagueView ? "same gems " + Dot + " every player " + Dot + " every BBS " + Dot +
                                 " every day"
                           : "same gems " + Dot + " every player " + Dot + " every day");
  // The menu box spans rows 14-21, and the entries take rows 15-20 (row 15 + entry).
  DrawBox(26, 14, 28, 8, 3, "", 3);
  for (int32_t p = 0; p < MenuCount; ++p) DrawMenuItem(p, p == selected);

  const int32_t winner = DayWinner(t);
  TIdxArr ranking;
  DayRanking(t, ranking);
  // Negative when the caller has no record for today; TodayPanel, YouPanel and SummaryLine all
  // branch on this.
  const int32_t own = FindRec(CurrentUser, t);
  TodayPanel(t, ranking, winner);
  const int32_t c = CountMakeups();
  const int32_t a = CountAheadBoards();
  YouPanel(t, own, ranking, streak, c, a);
  WriteCentered(23, 15, SummaryLine(own, c, a));
  const std::string league = LeagueStatusText();
  // The league line is drawn only when there is status text, cut to 78 columns.
  if (!league.empty()) WriteCentered(22, 3, PrintableName(league.substr(0, 78)));
  StatusLine(24, 0x17, "Vexillo " + VersionText(), "", "Up/Down + ENTER, or press a letter");
}

// Blanks the 26 columns from 27 in the entry's attribute first, so a highlight from an earlier
// draw cannot remain.
void DrawMenuItem(int32_t entry, bool selected) {
  const int32_t row = 15 + entry;
  const uint8_t a = selected ? 0x1F : 7;
  WriteAt(27, row, a, CharStr(' ', 26));
  DrawGem(28, row, MenuGems[entry]);
  WriteAt(32, row, selected ? 0x1E : 14, std::string(1, MenuHotkeys[entry]));
  WriteAt(33, row, a, std::string(MenuLabels[entry]).substr(1, 40));
}

// Without animation every glyph row is drawn at once. With it, each word grows upward one row at a
// time, the lower line first.
void DrawLogo(bool animate) {
  const std::string upper = LogoUpper, lower = LogoLower;
  if (!animate) {
    DrawBigWord(upper, LogoLineColumn(upper), 2, 0, 5);
    DrawBigWord(lower, LogoLineColumn(lower), 8, 5, 5);
    return;
  }
  // Offsets 0 and 5 give "VEX" colours 0-2 and "ILLO" colours 5-8 of LogoColours.
  for (const auto& [word, y, offset] : {std::tuple{lower, 8, 5}, std::tuple{upper, 2, 0}}) {
    for (int32_t d = 1; d <= 5; ++d) {
      DrawBigWord(word, LogoLineColumn(word), y, offset, d);
      FlushOut();
      Pause(LogoStepMs);
    }
  }
}

void DrawBigWord(const std::string& word, int32_t x, int32_t y, int32_t colourOffset,
                 int32_t rows) {
  const std::string letters = LogoLetters;
  for (size_t i = 0; i < word.size(); ++i) {
    const size_t glyph = letters.find(word[i]);
    if (glyph == std::string::npos) continue;
    // Example: the last letter of "ILLO" is i=3 with offset 5, which gives index 8.
    const uint8_t gem = LogoColours[(int32_t(i) + colourOffset) % 9];
    // rows=5 draws glyph rows 0-4; rows=1 draws only row 4, the bottom one. Each '#' becomes a
    // two-column block at x+12i+2k.
    for (int32_t j = 5 - rows; j <= 4; ++j)
      for (int32_t k = 0; k <= 4; ++k)
        if (LogoFont[glyph][j][k] == '#')
          LogoBlock(x + int32_t(i) * 12 + 2 * k, y + j, gem);
  }
}

void LogoBlock(int32_t x, int32_t y, uint8_t gem) {
  // Builds the text attribute as background times 16 plus foreground.
  WriteAt(x, y, uint8_t(GemBackColours[gem] * 16 + GemBrightColours[gem]), "\xDB\xDE");
}

// Top -2 puts all three gems above row 2, the first row drawn, so a new column slides in from the
// top.
void DealSideColumn(TSideColumn& column) {
  for (uint8_t& gem : column.Gems) gem = uint8_t(1 + RandomInt(6));
  column.Top = -2;
}

void DrawSideColumn(const TSideColumn& column, bool erase) {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t row = column.Top + k;
    // Only rows 2-12 are touched, so a column enters and leaves the band one gem at a time.
    if (row < 2 || row > 12) continue;
    if (erase)
      WriteAt(column.X, row, 7, "   ");
    else
      DrawGem(column.X, row, column.Gems[size_t(k)]);
  }
}

// Erasing before the move matters: otherwise the old top gem would stay on screen. A column is
// dealt again once its top passes row 12, when it has fully left the band.
void StepSideAnimation() {
  for (TSideColumn& column : SideColumns) {
    DrawSideColumn(column, true);
    if (++column.Top > 12) DealSideColumn(column);
    DrawSideColumn(column, false);
  }
}

void AddBoxLine(std::vector<std::string>& lines, const std::string& text) {
  lines.push_back(text);
}

void PlayToday() {
  // Reloads the scores so FindRec sees a game just saved elsewhere.
  LoadScores();
  const int32_t today = Today();
  if (FindRec(CurrentUser, today) < 0) {
    PlayBoard(today);
    return;
  }
  const int32_t c = CountMakeups();
  const int32_t a = CountAheadBoards();
  int32_t year, month, day;
  SplitYMD(today, year, month, day);
  const std::string monthName = MonthNames[month];
  std::vector<std::string> lines;
  if (c > 0 || a > 0) {
    AddBoxLine(lines, "You've already played today's board.");
    AddBoxLine(lines, "");
    if (c > 0 && a > 0) {
      AddBoxLine(lines, "You have " + CountText(c, "make-up day", "make-up days") + " open, and");
      AddBoxLine(lines, CountText(a, "day", "days") + " of " + monthName + " you can play ahead.");
      AddBoxLine(lines, "Do you want to play one of them now?");
    } else if (c > 0) {
      AddBoxLine(lines, "You have " + CountText(c, "make-up day", "make-up days") + " open.");
      AddBoxLine(lines, "Do you want to play one of them now?");
    } else {
      AddBoxLine(lines, "No make-ups are waiting, but you can play");
      AddBoxLine(lines, "ahead: " + CountText(a, "day", "days") + " of " + monthName + " " +
                            PluralWord(a, "is", "are") + " open.");
      AddBoxLine(lines, "Do you want to play one now?");
    }
    AddBoxLine(lines, "");
    AddBoxLine(lines, "Y  pick a day        N  not now");
    // ENTER counts as yes; N and ESC close the box.
    const int32_t k = PromptBox("ALREADY PLAYED", lines, "YN\x1B\r", 14);
    // The calendar opens on the first make-up when any is open, else on the first play-ahead day.
    if (k == 'Y' || k == 13) CalendarScreen(c > 0 ? FirstMakeup() : FirstAheadBoard());
    return;
  }
  AddBoxLine(lines, "You've already played today's board,");
  AddBoxLine(lines, "and every other available day too.");
  AddBoxLine(lines, "");
  AddBoxLine(lines, "Sorry - try back tomorrow!");
  AddBoxLine(lines, "The next board drops in " + NextBoardInText() + ".");
  // A non-zero AheadOpensOn is printed as an ordinal day of the month; zero hides these lines.
  if (AheadOpensOn() != 0) {
    AddBoxLine(lines, "");
    AddBoxLine(lines, "Going away?  From the " + Ordinal(AheadOpensOn()) + " you can");
    AddBoxLine(lines, "play the rest of " + monthName + " ahead.");
  }
  AddBoxLine(lines, "");
  AddBoxLine(lines, "Press any key");
  // The empty key set lets any key close the box.
  PromptBox("ALL CAUGHT UP", lines, "", 11);
}

}  // namespace vexil
