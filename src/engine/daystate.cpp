#include "engine/daystate.h"

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"

namespace vexil {

namespace {

bool PlayedByCaller(int32_t date) { return FindRec(CurrentUser, date) >= 0; }

// How many dates of a walk count, and the first of them (0: none). A walk for the first date
// alone stops there.
struct TTally {
  int32_t count = 0;
  int32_t first = 0;
  bool wantAll;
  bool Add(int32_t date) {
    if (count++ == 0) first = date;
    return wantAll;
  }
};

// The dates after today to the end of today's month that the caller can play, rising.
TTally TallyAhead(bool wantAll) {
  TTally tally{.wantAll = wantAll};
  int32_t year, month, day;
  SplitYMD(Today(), year, month, day);
  for (int32_t i = day + 1, last = DaysInMonthOf(year, month); i <= last; ++i) {
    int32_t date = MakeYMD(year, month, i);
    if (CanPlay(date) && !tally.Add(date)) break;
  }
  return tally;
}

// The unplayed dates of the make-up window, from yesterday back, never before the start date.
TTally TallyMakeups(bool wantAll) {
  TTally tally{.wantAll = wantAll};
  int32_t today = Today();
  for (int32_t i = 1; i <= EffectiveMakeupDays; ++i) {
    int32_t date = AddDays(today, -i);
    if (date < StartDate) break;
    if (!PlayedByCaller(date) && !tally.Add(date)) break;
  }
  return tally;
}

}  // namespace

bool AheadOpenNow() {
  int32_t year, month, day;
  SplitYMD(Today(), year, month, day);
  return EffectivePlayAheadDay > 0 && day >= EffectivePlayAheadDay;
}

TDayState DayStateOf(int32_t date) {
  if (date < StartDate) return dsBefore;
  int32_t today = Today();
  if (date > today) return AheadOpenNow() && date / 100 == today / 100 ? dsAhead : dsFuture;
  if (date == today) return dsToday;
  return DaysBetween(date, today) <= EffectiveMakeupDays ? dsOpen : dsClosed;
}

bool CanPlay(int32_t date) {
  TDayState state = DayStateOf(date);
  return (state == dsAhead || state == dsToday || state == dsOpen) && !PlayedByCaller(date);
}

int32_t CountAheadBoards() { return TallyAhead(true).count; }

int32_t FirstAheadBoard() { return TallyAhead(false).first; }

int32_t AheadOpensOn() {
  int32_t year, month, day;
  SplitYMD(Today(), year, month, day);
  int32_t a = EffectivePlayAheadDay;
  return a > 0 && a > day && DaysInMonthOf(year, month) > a ? a : 0;
}

int32_t CountMakeups() { return TallyMakeups(true).count; }

int32_t FirstMakeup() { return TallyMakeups(false).first; }

}  // namespace vexil
