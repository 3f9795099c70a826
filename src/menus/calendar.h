// The calendar: one month of boards as a grid of day cells, from the month of the BBS's start
// date to the current month, with a panel on the selected day and the caller's month. A day is
// chosen to play it, to see its scoreboard, or to learn why it cannot be played.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// The screen's state for one run of CalendarScreen, shared by its helpers.
struct TCalendarState {
  int32_t Cursor = 0;      // the selected board date
  int32_t Previous = 0;    // the date selected before the last move
  int32_t First = 0;       // the earliest selectable date
  int32_t Last = 0;        // the latest selectable date: the last day of today's month
  int32_t ShownMonth = 0;  // YYYYMM on the screen
  bool Summary = false;    // set only while a full redraw draws the panel
  std::string Message;     // on the message line; empty when none
  int32_t Today = 0;       // today as read when the screen opened, or after the last game
};
extern TCalendarState CalState;

void InitCalendar();

// Runs the screen until ESC or Q; date is the day selected first, 0 for today.
void CalendarScreen(int32_t date);
// The same day of the previous (-1) or next (+1) month, within the selectable range.
void StepCalendarMonth(int32_t step);
// Selects the date (held within the selectable range) and redraws what changed.
void MoveCalendarCursor(int32_t date);
void CalendarMessage(const std::string& text, uint8_t colour);
void DrawCalendar();
void SelectedDayPanel();
void DrawDayCursor(int32_t date, bool on);
void DrawDayCell(int32_t date);
// Column and row of the top-left corner of the date's cell.
void DayCellPos(int32_t date, int32_t& x, int32_t& y);

}  // namespace vexil
