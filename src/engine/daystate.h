// How a board date stands for the caller (before the start date, future, open to play ahead,
// today, open as a make-up, closed), whether the caller may play it now, and the make-up and
// play-ahead boards the menu and the calendar offer. Reads today, the start date, the rules in
// force and the caller's records as last loaded on every call; keeps no state.
#pragma once

#include <cstdint>

namespace vexil {

enum TDayState : int32_t { dsBefore = 0, dsFuture, dsAhead, dsToday, dsOpen, dsClosed };

bool AheadOpenNow();
TDayState DayStateOf(int32_t date);
// Open (ahead, today or make-up) and no record of CurrentUser for the date, whatever its result.
bool CanPlay(int32_t date);
// Dates after today to the end of today's month that CanPlay; the earliest of them, or 0.
int32_t CountAheadBoards();
int32_t FirstAheadBoard();
// The day of this month on which play-ahead will open, while that is still to come and leaves a
// board to play ahead; else 0.
int32_t AheadOpensOn();
// Unplayed dates of the make-up window (not before the start date); the most recent, or 0.
int32_t CountMakeups();
int32_t FirstMakeup();

}  // namespace vexil
