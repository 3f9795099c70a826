#include "engine/daystate.h"

#include <algorithm>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores_file.h"
#include "engine/scores_view.h"

namespace vexil {

namespace {

bool PlayedByCaller(int32_t date) { return FindRec(CurrentUser, date) >= 0; }

// Whether the caller played each date of a walk over a month or the make-up window, up to 30
// dates: looking each up in the whole score file would read it 30 times. With a current view of
// this BBS's records FindRec finds a date by halving; without one the caller's board dates are
// taken in one pass, afresh for every walk, from the records as loaded.
class TCallerDates {
public:
  TCallerDates() : quick_(FindRecIsQuick()) {
    if (quick_) return;
    for (int32_t i = 0; i < LocalCount; ++i)
      if (IsValidRec(i) && SameName(LocalRecs[size_t(i)].Name(), CurrentUser))
        dates_.push_back(LocalRecs[size_t(i)].BoardDate());
    std::sort(dates_.begin(), dates_.end());
  }
  bool Played(int32_t date) const {
    return quick_ ? PlayedByCaller(date) : std::binary_search(dates_.begin(), dates_.end(), date);
  }

private:
  bool quick_;
  std::vector<int32_t> dates_;
};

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

bool OpenState(TDayState state) { return state == dsAhead || state == dsToday || state == dsOpen; }

// The dates after today to the end of today's month that the caller can play, rising.
TTally TallyAhead(bool wantAll) {
  TTally tally{.wantAll = wantAll};
  const TCallerDates played;
  int32_t year, month, day;
  SplitYMD(Today(), year, month, day);
  for (int32_t i = day + 1, last = DaysInMonthOf(year, month); i <= last; ++i) {
    int32_t date = MakeYMD(year, month, i);
    if (OpenState(DayStateOf(date)) && !played.Played(date) && !tally.Add(date)) break;
  }
  return tally;
}

// The unplayed dates of the make-up window, from yesterday back, never before the start date.
TTally TallyMakeups(bool wantAll) {
  TTally tally{.wantAll = wantAll};
  const TCallerDates played;
  int32_t today = Today();
  for (int32_t i = 1; i <= EffectiveMakeupDays; ++i) {
    int32_t date = AddDays(today, -i);
    if (date < StartDate) break;
    if (!played.Played(date) && !tally.Add(date)) break;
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

bool CanPlay(int32_t date) { return OpenState(DayStateOf(date)) && !PlayedByCaller(date); }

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
