/*
 * Runs the scoreboard screen. Scoreboards sets up the shared SbScreen state, loads the scores and
 * syncs with the league when due, then loops: it rebuilds when BuildPending is set, repaints when
 * RedrawPending is set, and reads a key. Keys only change SbScreen and set these flags, so one key
 * press leads to at most one build and one redraw. BuildTable reloads the scores, clamps the day
 * and month, clears the list, calls one table builder and sizes the window. Redraw paints from the
 * list globals, and scroll keys only move TopLine.
 */
#include "menus/scoreboard.h"

#include <algorithm>

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/standings.h"
#include "league/exchange.h"
#include "menus/bbsvs.h"
#include "menus/msgbox.h"
#include "menus/records.h"
#include "menus/sblines.h"
#include "menus/sbtables.h"

namespace vexil {

TScoreboardState SbScreen;

namespace {

// The order matches TabNames and the digit keys, so key '1' opens tabDay and '7' opens tabRecords.
enum : int32_t { tabDay, tabWinners, tabMonth, tabChamps, tabAllTime, tabTopDays, tabRecords };
constexpr int32_t TabCount = 7;
const char* const TabNames[TabCount] = {"Day",      "Winners",  "Month",  "Champs",
                                        "All-Time", "Top Days", "Records"};

bool IsEarlierKey(int32_t k) { return k == ',' || k == '-' || k == '<' || k == '['; }
bool IsLaterKey(int32_t k) { return k == '.' || k == '+' || k == '=' || k == '>' || k == ']'; }
// 27 is Esc and 13 is Enter. Keys are upper-cased before these tests, so 'q' leaves too.
bool IsLeaveKey(int32_t k) { return k == 27 || k == 'Q' || k == 13; }

std::string KeyHelp() {
  // In BBS-against-BBS mode only the month steps, whatever tab is underneath.
  if (SbScreen.BbsMode) return "Up/Down Scroll   , . Earlier/Later month   B or ESC Back to the players";
  switch (SbScreen.Tab) {
    case tabDay: return "Left/Right Switch board  Up/Down Scroll  , . Earlier/Later day  ESC Back";
    case tabWinners:
    case tabMonth:
      return "Left/Right Switch board  Up/Down Scroll  , . Earlier/Later month  ESC Back";
    case tabTopDays:
    case tabRecords: return "Left/Right Switch board  Up/Down Scroll  , . Board type  ESC Back";
    default: return "Left/Right Switch board  Up/Down Scroll  1-7 Jump to board  ESC Back";
  }
}

void BuildTable() {
  // Other nodes may have banked games since the last build: read the file again, unless the
  // screen has just been entered and loaded it. The view keeps its kind through a load.
  if (!SbScreen.LoadedForBuild) LoadScores();
  SbScreen.LoadedForBuild = false;
  SbScreen.FirstDate = FirstViewDate();
  SbScreen.FirstMonth = SbScreen.FirstDate / 100;
  // Moves the month and day forward when a reload made the first viewable date later.
  if (SbScreen.Month < SbScreen.FirstMonth) SbScreen.Month = SbScreen.FirstMonth;
  if (SbScreen.Day < SbScreen.FirstDate) SbScreen.Day = SbScreen.FirstDate;
  ClearBoardList();
  if (SbScreen.BbsMode && LeagueView) {
    BbsVsBbsTable(SbScreen.Month);
  } else {
    // BBS mode only exists in the league view, so after a switch to local it is dropped here.
    SbScreen.BbsMode = false;
    switch (SbScreen.Tab) {
      case tabDay: DayTable(SbScreen.Day); break;
      case tabWinners: DailyWinnersTable(SbScreen.Month); break;
      case tabMonth: MonthlyStandingsTable(SbScreen.Month); break;
      case tabChamps: MonthlyChampionsTable(); break;
      case tabAllTime: AllTimeTable(); break;
      case tabTopDays: TopDaysTable(SbScreen.TopKind); break;
      default:
        if (SbScreen.RecordsKind < 0)
          AllRecordsTable();
        else
          KindRecordsTable(SbScreen.RecordsKind);
        break;
    }
  }
  // Every layout's last list row is 21 (8 + 14 - 1, 7 + 15 - 1, 6 + 16 - 1), leaving row 22 for
  // the footer. A header takes rows 6 and 7, and the Records tab keeps row 6 clear below its
  // selector.
  if (!ListHeader.empty()) {
    SbScreen.FirstRow = 8;
    SbScreen.Rows = 14;
  } else if (SbScreen.Tab == tabRecords && !SbScreen.BbsMode) {
    SbScreen.FirstRow = 7;
    SbScreen.Rows = 15;
  } else {
    SbScreen.FirstRow = 6;
    SbScreen.Rows = 16;
  }
  // A new table always opens scrolled to its top.
  SbScreen.TopLine = 0;
  SbScreen.BuildPending = false;
  SbScreen.RedrawPending = true;
}

std::string FooterText() {
  std::string text;
  const int32_t top = SbScreen.TopLine, rows = SbScreen.Rows;
  // The range appears only when lines overflow the window. With top 0, 14 rows and 30 lines it
  // reads "Showing 1-14 of 30."
  if (ListCount > rows)
    text = "Showing " + std::to_string(top + 1) + "-" + std::to_string(std::min(top + rows, ListCount)) +
           " of " + std::to_string(ListCount) + ".  Up/Down and PgUp/PgDn scroll.";
  // The place is added only when the own line is out of view. Index 19 reads "You are #20".
  if (ListOwnLine >= 0 && (ListOwnLine < top || ListOwnLine >= top + rows))
    text += (SbScreen.BbsMode ? "  This BBS is #" : "  You are #") + std::to_string(ListOwnLine + 1) + ".";
  // The text may be empty or start with the two spaces of the place part, so it is trimmed, and
  // all-blank text becomes an empty string.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void Redraw() {
  ClearScreen();
  StatusLine(1, 31, "Vexillo", LeagueView ? "LEAGUE SCOREBOARDS" : "SCOREBOARDS",
             PrintableName(CurrentUser));
  if (LeagueJoined()) {
    if (LeagueView) {
      WriteAt(3, 3, 11,
              PrintableName(LeagueName.substr(0, 26)) + "  \xFA  " +
                  CountText(CountLeagueBBSes(), "BBS", "BBSes"));
      DrawOptionLine("B", SbScreen.BbsMode ? "the players" : "BBS vs BBS", "L", "this BBS only");
    } else {
      WriteAt(3, 3, 11, "Scores from this BBS only");
      DrawOptionLine("B", "BBS vs BBS", "L", "the whole league");
    }
  }
  int32_t column = 2;
  for (int32_t t = 0; t < TabCount; ++t) {
    const std::string label = " " + std::to_string(t + 1) + " " + TabNames[t] + " ";
    // Tab labels run across row 2 with one free column between them. The current tab is
    // highlighted only outside BBS mode.
    WriteAt(column, 2, t == SbScreen.Tab && !SbScreen.BbsMode ? 63 : 8, label);
    column += int32_t(label.size()) + 1;
  }
  WriteCentered(4, 15, PrintableName(ListTitle));
  if (!ListSubtitle.empty()) WriteCentered(5, 8, PrintableName(ListSubtitle));
  if (!SbScreen.BbsMode && SbScreen.Tab == tabTopDays) DrawKindSelector(5, SbScreen.TopKind, false);
  if (!SbScreen.BbsMode && SbScreen.Tab == tabRecords) DrawKindSelector(5, SbScreen.RecordsKind, true);
  if (!ListHeader.empty()) {
    WriteAt(2, 6, 11, PrintableName(ListHeader));
    WriteAt(2, 7, 8, CharStr('\xC4', BoardLineWidth));
  }
  // Draws at most Rows lines from TopLine and stops at the list's end. Each line is padded to
  // BoardLineWidth so its attribute spans the same width on every row.
  for (int32_t r = 0; r < SbScreen.Rows; ++r) {
    const int32_t line = SbScreen.TopLine + r;
    if (line >= ListCount) break;
    WriteAt(2, SbScreen.FirstRow + r, ListAttrs[size_t(line)],
            PadRight(PrintableName(ListLines[size_t(line)]), BoardLineWidth));
  }
  const std::string footer = FooterText();
  if (!footer.empty()) WriteCentered(22, 8, footer);
  StatusLine(24, 23, "", KeyHelp(), "");
}

// Moves the window's first line; a redraw only when it moved.
void ScrollTo(int32_t top) {
  if (top == SbScreen.TopLine) return;
  SbScreen.TopLine = top;
  SbScreen.RedrawPending = true;
}

void ScrollKey(int32_t k) {
  const int32_t top = SbScreen.TopLine, rows = SbScreen.Rows;
  // more is true when lines lie below the window, and only then can Down, PgDn or End move.
  const bool more = top + rows < ListCount;  // lines below the window
  switch (k) {
    case kcUp:
      if (top > 0) ScrollTo(top - 1);
      break;
    case kcDown:
      if (more) ScrollTo(top + 1);
      break;
    case kcPgUp:
      if (top > 0) ScrollTo(std::max(top - rows, 0));
      break;
    case kcPgDn:
    case ' ':
      // Capping at ListCount - rows keeps the last page full. With 30 lines and 14 rows, PgDn from
      // 14 goes to 16, not 28.
      if (more) ScrollTo(std::min(top + rows, ListCount - rows));
      break;
    case kcHome:
      if (top > 0) ScrollTo(0);
      break;
    case kcEnd:
      if (more) ScrollTo(ListCount - rows);
      break;
    default: break;
  }
}

void StepKey(int32_t step) {
  if (SbScreen.BbsMode) {
    StepBoardMonth(step);
    SbScreen.BuildPending = true;
    return;
  }
  switch (SbScreen.Tab) {
    // Adding 5 before the modulo keeps the result non-negative, so stepping back from 0 gives 4.
    case tabTopDays: SbScreen.TopKind = (SbScreen.TopKind + step + 5) % 5; break;
    case tabRecords:
      // -1 (every board) sits between Canyon and Classic.
      SbScreen.RecordsKind = (SbScreen.RecordsKind + 1 + step + 6) % 6 - 1;
      break;
    case tabDay:
      // The day moves only while it stays between the first viewable date and today.
      if (step < 0 && SbScreen.FirstDate < SbScreen.Day) SbScreen.Day = AddDays(SbScreen.Day, -1);
      if (step > 0 && SbScreen.Day < Today()) SbScreen.Day = AddDays(SbScreen.Day, 1);
      break;
    default:
      StepBoardMonth(step);
      // Champs and All-Time show no month; the change shows on the next month tab.
      if (SbScreen.Tab != tabWinners && SbScreen.Tab != tabMonth) return;
      break;
  }
  SbScreen.BuildPending = true;
}

void ShowTab(int32_t tab) {
  SbScreen.Tab = tab;
  SbScreen.BuildPending = true;
}

}  // namespace

// Resets to the struct's defaults, which leave BuildPending and RedrawPending set.
void InitScoreboard() { SbScreen = TScoreboardState(); }

void StepBoardMonth(int32_t step) {
  // Month is YYYYMM. 202401 stepped by -1 gives month 0, which wraps to 202312.
  int32_t year = SbScreen.Month / 100, month = SbScreen.Month % 100 + step;
  if (month < 1) {
    month = 12;
    --year;
  } else if (month > 12) {
    month = 1;
    ++year;
  }
  const int32_t shown = year * 100 + month;
  // Outside FirstMonth..CurrentMonth the month stays where it is, so repeated steps stop at the
  // ends.
  if (shown >= SbScreen.FirstMonth && shown <= SbScreen.CurrentMonth) SbScreen.Month = shown;
}

void DrawOptionLine(const std::string& firstKey, const std::string& firstText,
                    const std::string& secondKey, const std::string& secondText) {
  // Key, a two-column gap, then text, ending in column 78. "L" with a 13-character text starts at
  // 79 - 1 - 2 - 13 = 63, and its text runs from 66 to 78.
  const int32_t second =
      79 - int32_t(secondKey.size()) - 2 - int32_t(secondText.size());
  WriteAt(second, 3, 14, secondKey);
  WriteAt(second + int32_t(secondKey.size()) + 2, 3, 8, secondText);
  if (firstKey.empty()) return;
  // The first hint ends three columns before the second one starts.
  const int32_t first =
      second - 3 - int32_t(firstKey.size()) - 2 - int32_t(firstText.size());
  WriteAt(first, 3, 14, firstKey);
  WriteAt(first + int32_t(firstKey.size()) + 2, 3, 8, firstText);
}

void Scoreboards(int32_t tab, int32_t day) {
  InitScoreboard();
  const int32_t today = Today();
  // A tab outside 0..6 falls back to Day. A day of 0, or one after today, becomes today.
  SbScreen.Tab = tab >= 0 && tab < TabCount ? tab : tabDay;
  SbScreen.Day = day == 0 || day > today ? today : day;
  SbScreen.CurrentMonth = today / 100;
  SbScreen.FirstDate = StartDate;
  SbScreen.FirstMonth = StartDate / 100;
  // The month tabs open on the Day tab's month, never past the current month.
  SbScreen.Month = std::min(SbScreen.Day / 100, SbScreen.CurrentMonth);

  // The load of the screen's entry: the league's check and the first table use it; an exchange
  // it leads to is loaded in as well.
  LoadScores();
  // When a sync is due, the scores are read again after it so the first table includes what it
  // brought in.
  if (LeagueSyncDue()) {
    ClearScreen();
    WriteCentered(12, 8, "Checking the league for new scores...");
    FlushOut();
    SyncWithLeague(false);
    LoadScores();
  }
  // BuildTable uses this flag to skip its own reload on the first build.
  SbScreen.LoadedForBuild = true;
  if (day == 0)
    ViewForToday();
  else
    ViewForDate(day);
  ShowCursor(false);

  for (;;) {
    if (SbScreen.BuildPending) BuildTable();
    if (SbScreen.RedrawPending) {
      Redraw();
      SbScreen.RedrawPending = false;
    }
    // Upper-casing lets 'b', 'l' and 'q' act as 'B', 'L' and 'Q'.
    const int32_t k = UpCaseAscii(WaitKey());

    if (SbScreen.BbsMode) {
      // In BBS mode Esc, Q, Enter and B return to the players' tables instead of leaving the
      // screen.
      if (IsLeaveKey(k) || k == 'B') {
        SbScreen.BbsMode = false;
        SbScreen.BuildPending = true;
        continue;
      }
      // Tab moves and L first leave BBS mode, then fall through to act as usual.
      if (k == kcLeft || k == kcRight || k == 9 || (k >= '1' && k <= '7') || k == 'L')
        SbScreen.BbsMode = false;
    } else if (k == 'B' && LeagueJoined()) {
      // BbsMode follows LeagueView, so it is set only when the switch to the league view took.
      SetLeagueView(true);
      SbScreen.BbsMode = LeagueView;
      SbScreen.BuildPending = true;
      continue;
    }

    if (k == 9 || k == kcRight) {
      ShowTab((SbScreen.Tab + 1) % TabCount);
    } else if (k == kcLeft) {
      ShowTab((SbScreen.Tab + TabCount - 1) % TabCount);
    } else if (k >= '1' && k <= '7') {
      ShowTab(k - '1');
    } else if (IsEarlierKey(k) || IsLaterKey(k)) {
      StepKey(IsEarlierKey(k) ? -1 : 1);
    } else if (k == 'L') {
      if (LeagueJoined()) {
        // LocalOnly records the side being switched to: true when leaving the league view.
        LocalOnly = LeagueView;
        SetLeagueView(!LeagueView);
        SbScreen.BuildPending = true;
      }
    } else if (IsLeaveKey(k)) {
      return;
    } else {
      // Any other key is offered to scrolling, which ignores keys it does not know.
      ScrollKey(k);
    }
  }
}

}  // namespace vexil
