#include "engine/standings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "platform/text.h"

namespace vexil {

namespace {

const TPlayRec& RecOf(int32_t index) { return ViewRecs[size_t(index)]; }

// The stretch of one date of a ranked order span, by position within it: first position whose
// board date is not below date, and first whose date is above it.
size_t FirstFrom(const TOrderSpan& span, int32_t date) {
  return size_t(std::partition_point(span.begin(), span.end(),
                                     [date](int32_t index) { return RecOf(index).BoardDate() < date; }) -
                span.begin());
}
size_t FirstAfter(const TOrderSpan& span, int32_t date) {
  return size_t(std::partition_point(span.begin(), span.end(),
                                     [date](int32_t index) { return RecOf(index).BoardDate() <= date; }) -
                span.begin());
}

// The player each place of the view's order was counted as by the last all-time build (a number
// per player), and the version of the view it holds for: a view of that version has that very
// order, every date of it ranked by the build. The month champions group the same players by it
// instead of keying every record's name again.
struct TAllTimePlayers {
  uint64_t viewVersion = 0;  // 0 for none
  int32_t players = 0;
  std::vector<int32_t> playerOf;

  bool Hold() const { return viewVersion != 0 && viewVersion == ViewVersion(); }
};
TAllTimePlayers allTimePlayers;

// One record counted into a player's row, its sums and the run of days it plays into; dayNumber
// is the whole-day number of its board date, headsDate whether it stands first of that date.
void AddGame(TStand& s, const TPlayRec& rec, int32_t dayNumber, bool headsDate) {
  AddGameToRow(s, rec, headsDate);
  if (dayNumber != s.LastDay) {
    s.RunStreak = dayNumber == s.LastDay + 1 ? s.RunStreak + 1 : 1;
    if (s.RunStreak > s.LongestStreak) s.LongestStreak = s.RunStreak;
    s.LastDay = dayNumber;
  }
}

// A run is still alive through the day after the last board played.
void SetCurrentStreak(TStand& s, int32_t today) {
  if (s.LastDay == today || s.LastDay == today - 1) s.CurrentStreak = s.RunStreak;
}

bool StandsBefore(const TStand& a, const TStand& b) {
  return a.Total > b.Total || (a.Total == b.Total && a.Games < b.Games);
}

}  // namespace

void TPlayerRows::Clear() {
  keys_.clear();
  if (slots_.empty())
    slots_.assign(1024, -1);
  else
    std::fill(slots_.begin(), slots_.end(), -1);
}

void TPlayerRows::Grow() {
  slots_.assign(slots_.size() * 2, -1);
  const size_t mask = slots_.size() - 1;
  for (int32_t row = 0; row < Count(); ++row) {
    size_t slot = size_t(HashOf(keys_[size_t(row)])) & mask;
    while (slots_[slot] >= 0) slot = (slot + 1) & mask;
    slots_[slot] = row;
  }
}

void AddGameToRow(TStand& row, const TPlayRec& rec, bool headsDate) {
  const int32_t score = rec.Score();
  row.Total += score;
  row.Games += 1;
  if (headsDate) row.DaysWon += 1;
  if (score > row.Best) {
    row.Best = score;
    row.BestDate = rec.BoardDate();
  }
  // 32,769 games of 65,535 gems pass the 32-bit sum: a damaged or hostile league file can hold
  // them, and a sum that wrapped would be undefined.
  row.Gems = int32_t(std::min<int64_t>(int64_t(row.Gems) + rec.GemsCleared(), INT32_MAX));
  if (rec.BestChain > row.BestChain) row.BestChain = rec.BestChain;
  if (rec.Flags & 2) row.FlashCount += 1;
  if (rec.Outcome == 1) row.Completed += 1;
}

bool IsMine(int32_t index) {
  if (index < 0 || index >= ViewCount || size_t(index) >= ViewRecs.size()) return false;
  if (!SameName(ViewRecs[size_t(index)].Name(), CurrentUser)) return false;
  return !LeagueView || ViewBBSOf(index) == LeagueBBS;
}

int32_t FirstViewDate() {
  const bool any = !ViewOrder.empty();
  if (LeagueView) return any ? ViewOrder.FirstDate() : Today();
  if (any && ViewOrder.FirstDate() < StartDate) return ViewOrder.FirstDate();
  return StartDate;
}

int32_t FindDayStart(int32_t date) {
  const TOrderSpan day = ViewOrder.Dates(date, date);
  return day.empty() ? -1 : day.First();
}

void DayRanking(int32_t date, TIdxArr& out) {
  const TOrderSpan day = ViewOrder.Dates(date, date);
  out.assign(day.begin(), day.end());
}

int32_t DayWinner(int32_t date) {
  const TOrderSpan day = ViewOrder.Dates(date, date);
  return day.empty() ? -1 : day[0];
}

int32_t DayEntrants(int32_t date) { return int32_t(ViewOrder.Dates(date, date).size()); }

bool IWonDay(int32_t date) { return IsMine(DayWinner(date)); }

void SortStandings(TStandArr& rows) { std::stable_sort(rows.begin(), rows.end(), StandsBefore); }

void BuildStandings(TStandArr& out, int32_t first, int32_t last) {
  out.clear();
  if (first > last) return;
  const TOrderSpan range = ViewOrder.Dates(first, last);
  TPlayerRows index;
  index.Clear();
  const bool allTime = range.First() == 0 && range.size() == ViewOrder.size();
  TAllTimePlayers& players = allTimePlayers;
  if (allTime) {
    players.viewVersion = 0;
    players.playerOf.resize(range.size());
  }
  int32_t previousDate = range.DateBefore();
  int32_t dayDate = 0, dayNumber = 0;  // the day number of the last date met, computed once
  bool dayKnown = false;
  for (size_t p = 0; p < range.size(); ++p) {
    const int32_t recIndex = range[p];
    const TPlayRec& rec = RecOf(recIndex);
    const int32_t date = rec.BoardDate();
    const bool headsDate = date != previousDate;
    previousDate = date;
    if (!dayKnown || date != dayDate) {
      dayDate = date;
      dayNumber = YMDToDayNumber(date);
      dayKnown = true;
    }

    const uint16_t bbs = ViewBBSOf(recIndex);
    bool added;
    const int32_t row = index.FindOrAdd(bbs, rec.Name(), added);
    if (added) {
      out.emplace_back();
      out.back().Name = std::string(rec.Name());
      out.back().BBS = bbs;
    }
    AddGame(out[size_t(row)], rec, dayNumber, headsDate);
    if (allTime) players.playerOf[p] = row;
  }
  if (allTime) {
    players.viewVersion = ViewVersion();
    players.players = int32_t(out.size());
  }
  const int32_t today = YMDToDayNumber(Today());
  for (TStand& s : out) SetCurrentStreak(s, today);
  SortStandings(out);
}

bool MyStanding(TStand& out, int32_t first, int32_t last) {
  out = TStand{};
  if (first > last) return false;
  const uint16_t bbs = LeagueView ? LeagueBBS : 0;
  const size_t length = CurrentUser.size();
  bool found = false;
  const auto count = [&](int32_t recIndex, bool headsDate) {
    const TPlayRec& rec = ViewRecs[size_t(recIndex)];
    // Names of another length are never equal: most records are passed over on the length byte.
    if (rec.Name().size() != length || !SameName(rec.Name(), CurrentUser) ||
        ViewBBSOf(recIndex) != bbs)
      return;
    if (!found) {
      out.Name = std::string(rec.Name());
      out.BBS = bbs;
      found = true;
    }
    AddGame(out, rec, YMDToDayNumber(rec.BoardDate()), headsDate);
  };
  // The caller's records as marked when the view was built, found by their marks alone; only
  // the days the caller played need their ranking (a record heads its date when it ranks first
  // of it), and the caller's records are taken in the order they stand in ViewOrder.
  const std::vector<uint8_t>& marks = CallerRecsOfView();
  TIdxArr mine;
  const size_t n = marks.size();
  for (size_t i = 0; i < n; ++i) {
    // Eight unmarked records at a time, as most are.
    if (i % 8 == 0 && i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, marks.data() + i, 8);
      if (eight == 0) {
        i += 7;
        continue;
      }
    }
    if (marks[i] == 0) continue;
    const int32_t date = ViewRecs[i].BoardDate();
    if (date >= first && date <= last) mine.push_back(int32_t(i));
  }
  // Of one player's records the earlier in the view's order first: by date, and within a date
  // as the day ranks them.
  std::sort(mine.begin(), mine.end(), ViewBefore);
  for (const int32_t recIndex : mine) {
    const int32_t date = RecOf(recIndex).BoardDate();
    const TOrderSpan day = ViewOrder.Dates(date, date);
    count(recIndex, !day.empty() && day[0] == recIndex);
  }
  if (found) SetCurrentStreak(out, YMDToDayNumber(Today()));
  return found;
}

void AllTimeStandings(TStandArr& out) { BuildStandings(out, 0, 99999999); }

int32_t MyStandingRank(const TStandArr& rows) {
  const uint16_t bbs = LeagueView ? LeagueBBS : 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].BBS == bbs && SameName(rows[i].Name, CurrentUser)) return int32_t(i) + 1;
  return 0;
}

void MonthChamps(TMonthChampArr& out) {
  const TOrderSpan all = ViewOrder.All();
  // A month's leader is the first row of its sorted standings: the highest total, then the
  // fewest games, then the row added first. Only those keys are kept per row.
  struct TMonthRow {
    int64_t Total;
    int32_t Games;
    int32_t FirstRec;
    uint16_t BBS;
  };
  std::vector<TMonthRow> rows;
  TPlayerRows index;
  // Players as the all-time build numbered them, when it counted this very view: each one's
  // row this month, reset for the next month through the rows themselves.
  const TAllTimePlayers& players = allTimePlayers;
  std::vector<int32_t> monthRowOf;
  std::vector<int32_t> playerOfRow;
  const auto build = [&](bool byPlayer) {
    out.clear();
    if (byPlayer) monthRowOf.assign(size_t(players.players), -1);
    int32_t previousMonth = 0;
    for (size_t p = 0; p < all.size(); ++p) {
      const int32_t month = RecOf(all[p]).BoardDate() / 100;
      if (month == previousMonth) continue;
      previousMonth = month;
      const int32_t first = month * 100 + 1, last = month * 100 + 31;
      const size_t from = FirstFrom(all, first), to = FirstAfter(all, last);
      if (byPlayer) {
        for (const int32_t player : playerOfRow) monthRowOf[size_t(player)] = -1;
        playerOfRow.clear();
      } else {
        index.Clear();
      }
      rows.clear();
      for (size_t q = from; q < to; ++q) {
        const int32_t recIndex = all[q];
        const TPlayRec& rec = ViewRecs[size_t(recIndex)];
        const uint16_t bbs = ViewBBSOf(recIndex);
        bool added;
        int32_t row;
        if (byPlayer) {
          const int32_t player = players.playerOf[q];
          row = monthRowOf[size_t(player)];
          added = row < 0;
          if (added) {
            row = int32_t(rows.size());
            monthRowOf[size_t(player)] = row;
            playerOfRow.push_back(player);
          }
        } else {
          row = index.FindOrAdd(bbs, rec.Name(), added);
        }
        if (added) rows.push_back({0, 0, recIndex, bbs});
        rows[size_t(row)].Total += rec.Score();
        rows[size_t(row)].Games += 1;
      }
      if (rows.empty()) continue;
      size_t leader = 0;
      for (size_t r = 1; r < rows.size(); ++r)
        if (rows[r].Total > rows[leader].Total ||
            (rows[r].Total == rows[leader].Total && rows[r].Games < rows[leader].Games))
          leader = r;
      const TMonthRow& champ = rows[leader];
      out.push_back({month, std::string(ViewRecs[size_t(champ.FirstRec)].Name()), champ.BBS,
                     champ.Total, champ.Games, int32_t(rows.size())});
    }
  };
  build(players.Hold());
}

void TopScores(TIdxArr& out, int32_t n) {
  TopScoresOf(out, n, [](const TPlayRec&) { return true; });
}

}  // namespace vexil
