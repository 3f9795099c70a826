/*
 * Runs the calendar screen: a month grid of board dates, a panel for the selected day and a
 * summary of the shown month. CalendarScreen loads scores, finds the reachable months and loops on
 * keys. Each move goes through MoveCalendarCursor, which clamps to that range and either redraws
 * only the cursor marks and panel within a month or calls DrawCalendar for a new one. All of it
 * shares CalState: the cursor and its previous place, the range, today and the last message. ENTER
 * goes to ChooseDay, which plays, shows scoreboards or explains why a day cannot be played.
 */
#include "menus/calendar.h"

#include <algorithm>

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/daystate.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/standings.h"
#include "menus/scoreboard.h"
#include "play/gameflow.h"

namespace vexil {

// Kept across calls so a cursor move can redraw only what changed; InitCalendar resets it.
TCalendarState CalState;

namespace {

constexpr const char* KeyHelpText =
    "Arrows Move   , . Month   T Today   ENTER Play / View   ESC Back";
// Drawn beside the selected cell, and in the title when another month is in reach.
constexpr char LeftMark = '\xAE';
constexpr char RightMark = '\xAF';
constexpr char MiddleDot = '\xFA';

// Dates are YYYYMMDD: 20240517 gives 20240501.
int32_t FirstOfMonth(int32_t date) { return date / 100 * 100 + 1; }

int32_t LastOfMonth(int32_t date) {
  int32_t year, month, day;
  SplitYMD(date, year, month, day);
  return MakeYMD(year, month, DaysInMonthOf(year, month));
}

int32_t Clamped(int32_t date) { return std::clamp(date, CalState.First, CalState.Last); }

// The panel's rows from 4 on always cover columns 61 to 79.
void PanelRow(int32_t row, uint8_t colour, const std::string& text) {
  // Padding to 19 columns overwrites whatever the row showed before, so rows need no separate
  // clearing.
  WriteAt(61, row, colour, PadRight(text, 19));
}

void FindRange() {
  CalState.Today = Today();
  // The range starts with the month of StartDate, or of today when today is earlier, and ends on
  // the last day of today's month, so no later month can be reached.
  CalState.First = FirstOfMonth(StartDate);
  if (CalState.Today < CalState.First) CalState.First = FirstOfMonth(CalState.Today);
  CalState.Last = LastOfMonth(CalState.Today);
}

void MonthSummary() {
  const int32_t month = CalState.ShownMonth;
  int32_t year, mon, unused;
  SplitYMD(month * 100 + 1, year, mon, unused);
  // A future day with the user's record counts as banked; a day up to today counts as dealt unless
  // it is before the start, and as played when the user has a record on it.
  int32_t dealt = 0, played = 0, banked = 0;
  for (int32_t d = 1; d <= DaysInMonthOf(year, mon); ++d) {
    const int32_t date = MakeYMD(year, mon, d);
    const bool own = FindRec(CurrentUser, date) >= 0;
    if (date > CalState.Today) {
      if (own) ++banked;
    } else if (DayStateOf(date) != dsBefore) {
      ++dealt;
      if (own) ++played;
    }
  }
  ViewForDate(LastOfMonth(month * 100 + 1));
  TStandArr rows;
  BuildStandings(rows, month * 100 + 1, month * 100 + 31);
  // A rank above 0 counts from 1 into rows, hence rank - 1; otherwise the user has no standing
  // this month.
  const int32_t rank = MyStandingRank(rows);

  std::string title = "YOUR ";
  for (const char* c = MonthAbbrevs[mon]; *c; ++c) title += char(UpCaseAscii(uint8_t(*c)));
  if (LeagueView) title += std::string(" ") + MiddleDot + " LEAGUE";
  PanelRow(10, 11, title);
  PanelRow(11, 7, "Played  " + std::to_string(played) + " of " + std::to_string(dealt));
  if (rank > 0) {
    const TStand& mine = rows[size_t(rank - 1)];
    PanelRow(12, 7, "Points  " + Thousands(mine.Total));
    PanelRow(13, 7, "Rank    #" + std::to_string(rank) + " of " + std::to_string(rows.size()));
    PanelRow(14, 7, "Wins    " + std::to_string(mine.DaysWon));
  } else {
    PanelRow(12, 8, "Points  -");
    PanelRow(13, 8, "Rank    -");
    PanelRow(14, 8, "Wins    -");
  }
  if (banked > 0)
    PanelRow(15, 13, "Ahead   " + std::to_string(banked) + " banked");
  else
    PanelRow(15, 7, "");

  WriteAt(61, 16, 11, "KEY");
  struct TKeyRow {
    const char* sample;
    uint8_t colour;
    const char* label;
  };
  static const TKeyRow keyRows[] = {
      {"    ", 47, "Played"},       {"    ", 63, "Today"},
      {"    ", 110, "Make-up open"}, {" \xFA\xFA ", 8, "Missed / later"},
      {"  * ", 14, "You lead it"},  {"    ", 95, "Play ahead"},
  };
  // The Play ahead key row is drawn only when play-ahead is on; the other five always are.
  const int32_t shown = EffectivePlayAheadDay > 0 ? 6 : 5;
  for (int32_t i = 0; i < shown; ++i) {
    WriteAt(61, 17 + i, keyRows[i].colour, keyRows[i].sample);
    WriteAt(66, 17 + i, 7, keyRows[i].label);
  }
}

void ChooseDay() {
  // Scores are reloaded so the choice rests on current records.
  LoadScores();
  const int32_t date = CalState.Cursor;
  // The checks run in order: playable, played up to today, banked ahead, not yet open for
  // play-ahead, then the day's state for the reason.
  if (CanPlay(date)) {
    PlayBoard(date);
    LoadScores();
    // Today is read again after a game, since the date may have moved on while it was played.
    CalState.Today = Today();
    DrawCalendar();
    return;
  }
  const int32_t own = FindRec(CurrentUser, date);
  if (date <= CalState.Today && own >= 0) {
    Scoreboards(0, date);
    LoadScores();
    DrawCalendar();
    return;
  }
  if (date > CalState.Today && own >= 0) {
    CalendarMessage("Banked: " + Thousands(LocalRecs[size_t(own)].Score()) +
                        ".  It joins the scoreboards on " + ShortDateText(date) + ".",
                    13);
    return;
  }
  if (date > CalState.Today && AheadOpensOn() != 0) {
    int32_t year, month, day;
    SplitYMD(date, year, month, day);
    CalendarMessage(std::string("The rest of ") + MonthNames[month] +
                        " opens for play-ahead on the " + Ordinal(AheadOpensOn()) + ".",
                    14);
    return;
  }
  // States not named here give no message.
  switch (DayStateOf(date)) {
    case dsBefore: CalendarMessage("That is before Vexillo started here.", 14); break;
    case dsFuture:
    case dsAhead: CalendarMessage("That board has not been dealt yet.", 14); break;
    case dsClosed: CalendarMessage("That day is closed, and nobody played it.", 14); break;
    default: break;
  }
}

}  // namespace

void InitCalendar() { CalState = TCalendarState{}; }

void CalendarScreen(int32_t date) {
  LoadScores();
  FindRange();
  // A date of 0 opens on today; any date is clamped into the range.
  CalState.Cursor = Clamped(date == 0 ? CalState.Today : date);
  CalState.Previous = CalState.Cursor;
  CalState.Message.clear();
  DrawCalendar();
  for (;;) {
    // Keys are upper-cased so t and q work as T and Q; the loop ends only on ESC or Q.
    const int32_t k = UpCaseAscii(WaitKey());
    switch (k) {
      case 13: case ' ': ChooseDay(); break;
      case ',': case '<': case '[': case kcPgUp: StepCalendarMonth(-1); break;
      case '.': case '>': case ']': case kcPgDn: StepCalendarMonth(1); break;
      case '4': case kcLeft: MoveCalendarCursor(AddDays(CalState.Cursor, -1)); break;
      case '6': case kcRight: MoveCalendarCursor(AddDays(CalState.Cursor, 1)); break;
      case '8': case kcUp: MoveCalendarCursor(AddDays(CalState.Cursor, -7)); break;
      case '2': case kcDown: MoveCalendarCursor(AddDays(CalState.Cursor, 7)); break;
      case 'T': case kcHome: MoveCalendarCursor(CalState.Today); break;
      case 27: case 'Q': return;
      default: break;
    }
  }
}

void StepCalendarMonth(int32_t step) {
  int32_t year, month, day;
  SplitYMD(CalState.Cursor, year, month, day);
  // A day of the month before the 1st, or after the last day, names the month to go to.
  const int32_t first = MakeYMD(year, month, 1);
  // step is reused to receive the unneeded day once its sign has been read. From 20240131 forward,
  // the day after the last is 20240201, and day 31 is cut to 29, giving 20240229.
  SplitYMD(step < 0 ? AddDays(first, -1) : AddDays(LastOfMonth(first), 1), year, month, step);
  MoveCalendarCursor(MakeYMD(year, month, std::min(day, DaysInMonthOf(year, month))));
}

void MoveCalendarCursor(int32_t date) {
  date = Clamped(date);
  // An unchanged date, also after clamping at either end of the range, draws nothing.
  if (date == CalState.Cursor) return;
  CalState.Previous = CalState.Cursor;
  CalState.Cursor = date;
  // Another month needs the whole grid; within a month only the two marks and the panel change,
  // and a shown message is cleared.
  if (date / 100 != CalState.Previous / 100) {
    DrawCalendar();
    return;
  }
  DrawDayCursor(CalState.Previous, false);
  DrawDayCursor(CalState.Cursor, true);
  SelectedDayPanel();
  if (!CalState.Message.empty()) CalendarMessage("", 7);
}

void CalendarMessage(const std::string& text, uint8_t colour) {
  CalState.Message = text;
  WriteAt(2, 23, colour, CenterText(text, 58));
}

void DrawCalendar() {
  CalState.ShownMonth = CalState.Cursor / 100;
  ClearScreen();
  ShowCursor(false);
  StatusLine(1, 31, "Vexillo", "CALENDAR", PrintableName(CurrentUser));
  // An arrow shows only when the range reaches a month on that side; three blanks otherwise keep
  // the title centred.
  const std::string left = CalState.First / 100 < CalState.ShownMonth
                               ? std::string(1, LeftMark) + "  " : std::string("   ");
  const std::string right = CalState.Last / 100 > CalState.ShownMonth
                                ? "  " + std::string(1, RightMark) : std::string("   ");
  const std::string title = left + MonthTitle(CalState.ShownMonth) + right;
  // Centres the title over 55 columns starting at column 3.
  WriteAt((55 - int32_t(title.size())) / 2 + 3, 2, 15, title);
  for (int32_t i = 0; i < 7; ++i) WriteAt(3 + 8 * i, 3, 3, CenterText(DayAbbrevs[i + 1], 7));
  int32_t year, month, day;
  SplitYMD(CalState.Cursor, year, month, day);
  for (int32_t d = 1; d <= DaysInMonthOf(year, month); ++d) DrawDayCell(MakeYMD(year, month, d));
  DrawDayCursor(CalState.Cursor, true);
  // Summary is set only around this call, so the month summary is drawn on a full redraw and not
  // on each cursor move.
  CalState.Summary = true;
  SelectedDayPanel();
  CalState.Summary = false;
  StatusLine(24, 23, "", KeyHelpText, "");
}

void SelectedDayPanel() {
  const int32_t date = CalState.Cursor;
  const TDayState state = DayStateOf(date);
  const int32_t own = FindRec(CurrentUser, date);
  WriteAt(61, 3, 11, "SELECTED DAY");
  PanelRow(4, 15, LongDateText(date));
  // The board kind stays blank for a day before the start or not yet dealt, unless the user
  // already has a record on it.
  if ((state == dsBefore || state == dsFuture) && own < 0)
    PanelRow(5, 8, "");
  else
    PanelRow(5, 7, std::string(BoardKindNames[BoardKindFor(date)]) + " board");

  if (own >= 0) {
    PanelRow(6, 10, "You: " + Thousands(LocalRecs[size_t(own)].Score()));
  } else {
    switch (state) {
      case dsToday: PanelRow(6, 11, "Ready to play"); break;
      case dsOpen: PanelRow(6, 14, "Open for make-up"); break;
      case dsAhead: PanelRow(6, 13, "Open to play ahead"); break;
      case dsClosed: PanelRow(6, 8, "Missed - closed"); break;
      case dsFuture:
        PanelRow(6, 8, AheadOpensOn() != 0 ? "Ahead from the " + Ordinal(AheadOpensOn())
                                            : std::string("Not dealt yet"));
        break;
      default: PanelRow(6, 8, "Before the start"); break;
    }
  }

  // DayWinner gives an index into ViewRecs for the view just chosen, negative when there is no
  // winner.
  ViewForDate(date);
  const int32_t winner = DayWinner(date);
  // Row 9 is cleared first because only the league view writes it.
  PanelRow(9, 8, "");
  if (winner >= 0) {
    const TPlayRec& rec = ViewRecs[size_t(winner)];
    // Literals appended rather than put in front: gcc 12 at -O3 wrongly warns about the latter.
    PanelRow(7, 7, std::string("Top: ").append(Thousands(rec.Score())));
    PanelRow(8, 7, std::string(" ").append(PrintableName(rec.Name())));
    if (LeagueView) PanelRow(9, 8, " " + PrintableName(ShortBBSName(ViewBBSOf(winner), 18)));
  } else if (own >= 0 && date > CalState.Today) {
    PanelRow(7, 13, "Sealed until then");
    PanelRow(8, 13, "");
  } else {
    PanelRow(7, 8, "");
    PanelRow(8, 8, "");
  }
  if (CalState.Summary) MonthSummary();
}

void DrawDayCursor(int32_t date, bool on) {
  int32_t x, y;
  DayCellPos(date, x, y);
  const uint8_t colour = on ? 15 : 7;
  // The marks point inward, the right-pointing one left of the cell; switching off writes blanks
  // in their place.
  const std::string left(1, on ? RightMark : ' ');
  const std::string right(1, on ? LeftMark : ' ');
  for (int32_t row = y; row <= y + 1; ++row) {
    WriteAt(x - 1, row, colour, left);
    WriteAt(x + 7, row, colour, right);
  }
}

void DrawDayCell(int32_t date) {
  int32_t x, y;
  DayCellPos(date, x, y);
  const TDayState state = DayStateOf(date);
  const int32_t own = FindRec(CurrentUser, date);
  ViewForDate(date);
  // The lead star is only for days up to today that the user played.
  const bool won = own >= 0 && date <= CalState.Today && IWonDay(date);

  std::string second;
  uint8_t colour;
  if (own >= 0) {
    second = PadLeft(Thousands(LocalRecs[size_t(own)].Score()), 6) + " ";
    // A played cell keeps the today colour on today and the played colour otherwise.
    colour = state == dsToday ? 63 : 47;
  } else {
    switch (state) {
      case dsToday: second = " PLAY! "; colour = 63; break;
      case dsOpen: second = "MAKE-UP"; colour = 110; break;
      case dsAhead: second = " AHEAD "; colour = 95; break;
      case dsClosed: second = " missed"; colour = 8; break;
      case dsFuture: second = "  \xFA \xFA \xFA"; colour = 8; break;
      default: second = "       "; colour = 8; break;
    }
  }
  int32_t year, month, day;
  SplitYMD(date, year, month, day);
  WriteAt(x, y, colour, std::string(" ").append(PadLeft(std::to_string(day), 2)).append("    "));
  // colour & 240 keeps the cell's background, so the yellow star sits on the cell's own colour.
  if (won) WriteAt(x + 5, y, uint8_t((colour & 240) | 14), "*");
  WriteAt(x, y + 1, colour, second);
}

void DayCellPos(int32_t date, int32_t& x, int32_t& y) {
  int32_t year, month, day;
  SplitYMD(date, year, month, day);
  // Each cell is 8 columns wide and each week 3 rows high from row 4: if the 1st falls on weekday
  // 3, w is 2 and the 10th is cell 11, at x 4 * 8 + 3 = 35 and y 1 * 3 + 4 = 7.
  const int32_t w = WeekDayOf(MakeYMD(year, month, 1)) - 1;
  const int32_t c = w + day - 1;
  x = (c % 7) * 8 + 3;
  y = (c / 7) * 3 + 4;
}

}  // namespace vexil
