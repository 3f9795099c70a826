#include "engine/scores_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/scores_internal.h"

namespace vexil {

TViewRecs ViewRecs;
std::vector<uint16_t> ViewBBS;
int32_t ViewCount = 0;
TViewOrder ViewOrder;
bool LeagueView = false;

using namespace scorestore;

namespace {

// What a view was built from: the records (by the count of changes, and the arrays themselves),
// the day, and the league settings that decide which local records are league records.
struct TViewStamp {
  uint64_t version = 0;
  int32_t today = 0;
  uint32_t leagueId = 0;
  uint16_t leagueBbs = 0;
  int32_t leagueFrom = 0;
  const void* local = nullptr;
  int32_t localCount = 0;
  const void* league = nullptr;
  int32_t leagueCount = 0;
  bool operator==(const TViewStamp&) const = default;
};

uint64_t scoresVersion = 1;
// The last change, when it was records appended to vexil.dat and nothing else: the version
// before it, the version it made and the count of records before it. A view built at the version
// before takes the new records in without a rebuild.
uint64_t appendFromVersion = 0;
uint64_t appendVersion = 0;
int32_t appendBase = 0;

// The caller's records of a view (CallerRecsOfView), and what they were marked for.
struct TCallerMarks {
  std::vector<uint8_t> marks;
  std::string user;
  bool league = false;
  uint16_t bbs = 0;
  uint64_t viewVersion = 0;  // of the view's records when marked; 0 for none
};

// The board dates of a view whose records stand in its order as they were met, not yet in the
// day's ranking order (RankDates puts them in it), ascending; and the version of the view's
// records this holds for. A date is listed at most once; one that is not listed is ranked.
struct TUnranked {
  std::vector<int32_t> dates;
  uint64_t viewVersion = 0;  // 0 for none: every date of the view is ranked
};

struct TBuiltView {
  bool valid = false;
  bool own = false;
  bool league = false;
  TViewStamp stamp;
  TViewRecs recs;
  std::vector<uint16_t> bbs;
  TIdxArr order;
  TCallerMarks caller;
  std::vector<int32_t> ahead;
  TUnranked unranked;
};

// The order of the view in place: its visible records by board date, each date's records as they
// were met until the date is ranked (see TUnranked). Read outside only through ViewOrder, which
// ranks what it hands out.
TIdxArr viewOrder;
bool currentValid = false;
// The view in place holds records of its own (InstallView), not those of LocalRecs or LeagueRecs.
bool ownView = false;
TViewStamp currentStamp;
TBuiltView otherView;     // the view the one in place last replaced
TCallerMarks callerMarks;  // those of the view in place
TUnranked unranked;        // the dates of the view in place not yet ranked
// In a view of this BBS's records, the records in use dated after the view's day (out of its
// order until their day comes), in file order; empty in the league's view.
std::vector<int32_t> aheadRecs;

TViewStamp StampNow() {
  return {scoresVersion, Today(), LeagueID, LeagueBBS, LeagueFrom, LocalRecs.data(), LocalCount,
          LeagueRecs.data(), LeagueRecCount};
}

// The view in place and the other one change places.
void SwapWithOther() {
  std::swap(ViewRecs, otherView.recs);
  std::swap(ViewBBS, otherView.bbs);
  std::swap(viewOrder, otherView.order);
  std::swap(LeagueView, otherView.league);
  std::swap(currentStamp, otherView.stamp);
  std::swap(currentValid, otherView.valid);
  std::swap(ownView, otherView.own);
  std::swap(callerMarks, otherView.caller);
  std::swap(aheadRecs, otherView.ahead);
  std::swap(unranked, otherView.unranked);
  ViewCount = int32_t(ViewRecs.size());
}

// The ranking order with its common fields packed, so that sorting rarely needs to look at the
// records themselves: board date ascending, then score descending, seconds ascending and date
// played ascending, each compared unsigned.
struct TRankKey {
  uint64_t rank;  // score, then seconds
  uint32_t played;
  uint32_t date;
  int32_t index;
};

inline uint32_t Unsigned(int32_t v) { return uint32_t(v) ^ 0x80000000u; }

inline TRankKey KeyOf(const TPlayRec& r, int32_t index) {
  return {uint64_t(~Unsigned(r.Score())) << 32 | r.Seconds(), Unsigned(r.PlayedDate()),
          Unsigned(r.BoardDate()), index};
}

// The rest of the order, for records equal in every packed field.
bool TieBefore(int32_t a, int32_t b) {
  const int32_t byName = CompareNames(ViewRecs[size_t(a)].Name(), ViewRecs[size_t(b)].Name());
  if (byName != 0) return byName < 0;
  if (LeagueView) {
    const uint16_t bbsA = size_t(a) < ViewBBS.size() ? ViewBBS[size_t(a)] : 0;
    const uint16_t bbsB = size_t(b) < ViewBBS.size() ? ViewBBS[size_t(b)] : 0;
    if (bbsA != bbsB) return bbsA < bbsB;
  }
  return a < b;
}

// The order of two keys of one board date.
inline bool SameDayBefore(const TRankKey& a, const TRankKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.played != b.played) return a.played < b.played;
  return TieBefore(a.index, b.index);
}

inline bool KeyBefore(const TRankKey& a, const TRankKey& b) {
  if (a.date != b.date) return a.date < b.date;
  return SameDayBefore(a, b);
}

// Sorts the keys of one board date, keys[0..n), into the ranking order. A comparison sort of a
// day's few hundred games mispredicts nearly every comparison, as scores are all but random: the
// keys are sorted by the bytes of their score instead (least significant first, each pass
// stable), skipping the bytes every key shares, and only games of equal score are compared.
void SortDay(TRankKey* keys, size_t n) {
  const auto before = [](const TRankKey& a, const TRankKey& b) { return SameDayBefore(a, b); };
  constexpr size_t FewKeys = 48;
  if (n < FewKeys) {
    std::sort(keys, keys + n, before);
    return;
  }
  const auto scoreOf = [](const TRankKey& key) { return uint32_t(key.rank >> 32); };
  uint32_t scoresOr = 0, scoresAnd = ~uint32_t(0);
  for (size_t k = 0; k < n; ++k) {
    scoresOr |= scoreOf(keys[k]);
    scoresAnd &= scoreOf(keys[k]);
  }
  static std::vector<TRankKey> buffer;
  if (buffer.size() < n) buffer.resize(n);
  TRankKey* from = keys;
  TRankKey* to = buffer.data();
  const uint32_t differ = scoresOr ^ scoresAnd;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    if ((differ >> shift & 0xFF) == 0) continue;
    uint32_t starts[256] = {};
    for (size_t k = 0; k < n; ++k) ++starts[scoreOf(from[k]) >> shift & 0xFF];
    uint32_t sum = 0;
    for (uint32_t& start : starts) sum += std::exchange(start, sum);
    for (size_t k = 0; k < n; ++k) to[starts[scoreOf(from[k]) >> shift & 0xFF]++] = from[k];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && scoreOf(keys[end]) == scoreOf(keys[first])) ++end;
    if (end - first > 1) std::sort(keys + first, keys + end, before);
    first = end;
  }
}

// Merges items, in order themselves, into order, whose entries are in order: from the back,
// into room made behind them, so that every entry moves at most once. itemBefore(item, entry)
// tells an item that goes before an entry; indexOf gives an item's record index.
template <class Item, class ItemBefore, class IndexOf>
void MergeIntoOrder(TIdxArr& order, const std::vector<Item>& items, ItemBefore itemBefore,
                    IndexOf indexOf) {
  size_t inOrder = order.size();
  size_t aside = items.size();
  size_t put = inOrder + aside;
  order.resize(put);
  while (aside > 0) {
    if (inOrder > 0 && itemBefore(items[aside - 1], order[inOrder - 1]))
      order[--put] = order[--inOrder];
    else
      order[--put] = indexOf(items[--aside]);
  }
}

int32_t DateOfView(int32_t index) { return ViewRecs[size_t(index)].BoardDate(); }

// viewOrder made from the visible records as they are met, in one pass through them in the
// order they are held, by board date with each date's records as met; the days are ranked when
// something reads them (RankDates). Games are saved about in the order of their boards, so
// the records come mostly in date order and go straight into the order. A record of an earlier
// date than the one before it (a make-up game, the first of this BBS's records after the
// league's) is put aside; those are put in date order at the end and merged in. The order and
// the dates not yet ranked go to the arrays given.
class TViewGrouper {
public:
  TViewGrouper(TIdxArr& order, std::vector<int32_t>& unrankedDates, size_t count)
      : order_(order), unranked_(unrankedDates) {
    order_.clear();
    // Room as well for the games appended while the view is in place.
    if (order_.capacity() < count) order_.reserve(RoomFor(int64_t(count)));
    unranked_.clear();
    late_.clear();
  }
  // The visible record index of the view, of board date date.
  void Add(int32_t date, int32_t index) {
    if (date == runDate_) {
      ++runLength_;
      order_.push_back(index);
    } else if (date > runDate_) {
      EndRun();
      runDate_ = date;
      runLength_ = 1;
      order_.push_back(index);
    } else {
      late_.push_back(uint64_t(Unsigned(date)) << 32 | uint32_t(index));
    }
  }
  // dateOf gives the board date of a record index of the view.
  template <class DateOf>
  void Finish(DateOf dateOf);

private:
  // A date met in one run of one record is already in its ranking order.
  void EndRun() {
    if (runLength_ > 1) unranked_.push_back(runDate_);
  }
  static int32_t LateDate(uint64_t late) { return int32_t(uint32_t(late >> 32) ^ 0x80000000u); }

  TIdxArr& order_;
  std::vector<int32_t>& unranked_;
  int32_t runDate_ = INT32_MIN;
  size_t runLength_ = 0;
  std::vector<uint64_t> late_;
};

template <class DateOf>
void TViewGrouper::Finish(DateOf dateOf) {
  EndRun();
  if (late_.empty()) return;
  std::sort(late_.begin(), late_.end());
  // Every date of a record put aside is listed: its records were not met in one run.
  std::vector<int32_t> lateDates;
  for (const uint64_t late : late_)
    if (lateDates.empty() || lateDates.back() != LateDate(late)) lateDates.push_back(LateDate(late));
  std::vector<int32_t> dates;
  dates.reserve(unranked_.size() + lateDates.size());
  std::set_union(unranked_.begin(), unranked_.end(), lateDates.begin(), lateDates.end(),
                 std::back_inserter(dates));
  unranked_.swap(dates);
  MergeIntoOrder(
      order_, late_, [&](uint64_t late, int32_t index) { return LateDate(late) < dateOf(index); },
      [](uint64_t late) { return int32_t(uint32_t(late)); });
}

// This BBS's view as a whole read of vexil.dat groups it piece by piece, each piece while it is
// still in the cache: BuildView then takes it instead of reading every record again. It holds
// for the records, the day and the caller it was made for, in the load that read them.
struct TReadGrouping final : TReadSink {
  void Start(int32_t count) override;
  void Piece(int32_t from, int32_t n) override;
  void End(int32_t count) override;

  bool done = false;
  const TPlayRec* recs = nullptr;
  int32_t count = 0;
  int32_t today = 0;
  std::string user;
  TIdxArr order;
  std::vector<uint8_t> marks;
  std::vector<int32_t> ahead;
  std::vector<int32_t> unranked;
  std::unique_ptr<TViewGrouper> grouper;
};
TReadGrouping readGrouping;

// Records [from, from + n) of LocalRecs into this BBS's view being grouped: the caller's marked,
// those dated after today aside, the rest into the order.
void GroupLocal(TViewGrouper& grouper, std::vector<uint8_t>& marks, std::vector<int32_t>& ahead,
                std::string_view user, int32_t today, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i) {
    const TPlayRec& rec = LocalRecs[i];
    if (!InUse(rec)) continue;
    const int32_t date = rec.BoardDate();
    if (date > today) {
      ahead.push_back(int32_t(i));
      continue;
    }
    grouper.Add(date, int32_t(i));
    marks[i] = SameName(rec.Name(), user) ? 1 : 0;
  }
}

}  // namespace

void BuildView(bool league) {
  LeagueView = league;
  ownView = false;
  ViewRecs.clear();
  ViewBBS.clear();
  const int32_t today = Today();
  const size_t localCount = std::min(size_t(std::max(LocalCount, 0)), LocalRecs.size());
  TCallerMarks& caller = callerMarks;
  caller.user = CurrentUser;
  caller.league = league;
  caller.bbs = league ? LeagueBBS : 0;
  caller.marks.clear();
  aheadRecs.clear();
  const std::string_view user = caller.user;
  const auto mine = [user](const TPlayRec& rec) {
    return uint8_t(SameName(rec.Name(), user) ? 1 : 0);
  };
  if (league) {
    const size_t leagueCount =
        std::min(size_t(std::max(LeagueRecCount, 0)), LeagueRecs.size());
    // Room as well for the games appended while the view is in place (ExtendView).
    ViewBBS.reserve(leagueCount + RoomFor(LocalCount));
    ViewBBS.assign(LeagueRecBBS.begin(),
                   LeagueRecBBS.begin() +
                       std::ptrdiff_t(std::min(leagueCount, LeagueRecBBS.size())));
    ViewBBS.resize(leagueCount, 0);
    ViewRecs.Over(LeagueRecs.data(), leagueCount);
    ViewRecs.PickFrom(LocalRecs.data());
    ViewRecs.ReservePicks(RoomFor(LocalCount));
    caller.marks.reserve(leagueCount + RoomFor(LocalCount));
    caller.marks.resize(leagueCount, 0);
    TViewGrouper sorter(viewOrder, unranked.dates, leagueCount + localCount);
    for (size_t i = 0; i < leagueCount; ++i) {
      const TPlayRec& rec = LeagueRecs[i];
      if (!InUse(rec) || rec.BoardDate() > today) continue;
      sorter.Add(rec.BoardDate(), int32_t(i));
      if (ViewBBS[i] == caller.bbs) caller.marks[i] = mine(rec);
    }
    for (size_t i = 0; i < localCount; ++i) {
      const TPlayRec& rec = LocalRecs[i];
      if (!InUse(rec) || !InLeague(rec.BoardDate())) continue;
      const int32_t index = int32_t(ViewRecs.size());
      ViewRecs.Pick(int32_t(i));
      ViewBBS.push_back(LeagueBBS);
      if (rec.BoardDate() > today) {
        caller.marks.push_back(0);
        continue;
      }
      caller.marks.push_back(mine(rec));
      sorter.Add(rec.BoardDate(), index);
    }
    sorter.Finish(DateOfView);
  } else {
    ViewRecs.Over(LocalRecs.data(), localCount);
    TReadGrouping& read = readGrouping;
    if (read.done && read.recs == LocalRecs.data() &&
        size_t(read.count) == localCount && read.today == today && read.user == user) {
      // Grouped as the records were read: taken over as it is.
      viewOrder.swap(read.order);
      caller.marks.swap(read.marks);
      aheadRecs.swap(read.ahead);
      unranked.dates.swap(read.unranked);
      read.done = false;
    } else {
      caller.marks.reserve(RoomFor(LocalCount));
      caller.marks.resize(localCount, 0);
      TViewGrouper sorter(viewOrder, unranked.dates, localCount);
      GroupLocal(sorter, caller.marks, aheadRecs, user, today, 0, localCount);
      sorter.Finish([](int32_t index) { return LocalRecs[size_t(index)].BoardDate(); });
    }
  }
  caller.viewVersion = ViewRecs.Version();
  unranked.viewVersion = ViewRecs.Version();
  ViewCount = int32_t(ViewRecs.size());
  currentStamp = StampNow();
  currentValid = true;
}

namespace {

// The view's own records grouped as BuildView groups those it reads: the visible ones by board
// date, the caller's marked.
void GroupOwnView() {
  const int32_t today = Today();
  const size_t count = ViewRecs.size();
  TCallerMarks& caller = callerMarks;
  caller.user = CurrentUser;
  caller.league = LeagueView;
  caller.bbs = LeagueView ? LeagueBBS : 0;
  caller.marks.assign(count, 0);
  aheadRecs.clear();
  TViewGrouper sorter(viewOrder, unranked.dates, count);
  for (size_t i = 0; i < count; ++i) {
    const TPlayRec& rec = ViewRecs[i];
    if (!InUse(rec) || rec.BoardDate() > today) continue;
    sorter.Add(rec.BoardDate(), int32_t(i));
    if (!LeagueView || ViewBBS[i] == caller.bbs)
      caller.marks[i] = SameName(rec.Name(), caller.user) ? 1 : 0;
  }
  sorter.Finish(DateOfView);
  caller.viewVersion = ViewRecs.Version();
  unranked.viewVersion = ViewRecs.Version();
  ViewCount = int32_t(count);
}

// The view in place made to hold for the records as they are now: built again from them.
void RefreshView() {
  if (ownView) {
    ViewRecs.NoteChanged();
    GroupOwnView();
  } else {
    BuildView(LeagueView);
  }
}

}  // namespace

void InstallView(std::vector<TPlayRec> recs, std::vector<uint16_t> bbs, bool league) {
  LeagueView = league;
  ownView = true;
  currentValid = false;
  const size_t count = recs.size();
  ViewRecs.clear();
  ViewRecs.Own(std::move(recs));
  ViewBBS.clear();
  if (league) {
    ViewBBS = std::move(bbs);
    ViewBBS.resize(count, 0);
  }
  GroupOwnView();
}

namespace {

// Whether the view in place differs from what a build now would see only by the records last
// appended to vexil.dat.
bool OnlyAppendedSince(const TViewStamp& now) {
  TViewStamp was = currentStamp;
  if (!currentValid || appendVersion != now.version || was.version != appendFromVersion ||
      was.localCount != appendBase) {
    return false;
  }
  was.version = now.version;
  was.local = now.local;  // the array may have moved as it grew
  was.localCount = now.localCount;
  return was == now;
}

// The appended records put where a build would put them: after the view's records, and into
// the order by a merge, so that a few new games cost a pass over the order and not a sort.
void ExtendView() {
  const int32_t first = ViewCount;
  const uint64_t marksVersion = ViewRecs.Version();
  const bool unrankedHeld = unranked.viewVersion != 0 && unranked.viewVersion == marksVersion;
  // The array may have moved as it grew.
  if (!LeagueView) {
    ViewRecs.Over(LocalRecs.data(), std::min(size_t(std::max(LocalCount, 0)), LocalRecs.size()));
  } else {
    ViewRecs.PickFrom(LocalRecs.data());
    for (int32_t i = appendBase; i < LocalCount; ++i) {
      if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
        ViewRecs.Pick(i);
        ViewBBS.push_back(LeagueBBS);
      }
    }
  }
  ViewCount = int32_t(ViewRecs.size());
  unranked.viewVersion = unrankedHeld ? ViewRecs.Version() : 0;
  // The caller's marks taken on, when they held for the view as it was.
  TCallerMarks& caller = callerMarks;
  const bool marked = caller.viewVersion == marksVersion && caller.marks.size() == size_t(first);
  caller.viewVersion = 0;
  const int32_t today = Today();
  if (marked) {
    for (int32_t i = first; i < ViewCount; ++i)
      caller.marks.push_back(
          IsVisibleRec(i, today) && SameName(ViewRecs[size_t(i)].Name(), caller.user) ? 1 : 0);
    caller.viewVersion = ViewRecs.Version();
  }
  if (!LeagueView)
    for (int32_t i = first; i < ViewCount; ++i)
      if (IsValidRec(i) && LocalRecs[size_t(i)].BoardDate() > today) aheadRecs.push_back(i);
  std::vector<int32_t> added;
  for (int32_t i = first; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) added.push_back(i);
  // Into a ranked day a new game goes where it ranks. A day not ranked yet stays so: the game
  // only has to land among that day's records, which the date order alone sees to.
  std::sort(added.begin(), added.end(), ViewBefore);
  MergeIntoOrder(viewOrder, added, ViewBefore, [](int32_t index) { return index; });
  currentStamp = StampNow();
}

}  // namespace

void UseView(bool league) {
  const TViewStamp now = StampNow();
  if (currentValid && LeagueView == league && currentStamp == now) return;
  if (LeagueView == league && OnlyAppendedSince(now)) {
    ExtendView();
    return;
  }
  if (otherView.valid && otherView.league == league && otherView.stamp == now) {
    SwapWithOther();
    return;
  }
  // The view in place is kept for a switch back; BuildView reuses the other one's memory.
  if (currentValid && currentStamp == now) SwapWithOther();
  BuildView(league);
}

namespace {

// FindRec answered from a view of this BBS's records that is current: there the records of a
// board date up to the view's day are one stretch of the order, found by halving, where a search
// of the records themselves would read them all. False when no such view is in place.
bool FindInLocalView(const TViewRecs& recs, const TIdxArr& order,
                     const std::vector<int32_t>& ahead, const TViewStamp& stamp,
                     std::string_view name, int32_t date, int32_t& found) {
  if (!(stamp == StampNow())) return false;
  found = -1;
  if (date > stamp.today) {
    // Played ahead: the few records the order leaves out, in file order.
    for (const int32_t index : ahead) {
      const TPlayRec& rec = recs[size_t(index)];
      if (rec.BoardDate() == date && SameName(rec.Name(), name)) {
        found = index;
        break;
      }
    }
    return true;
  }
  const auto dateOf = [&](int32_t index) { return recs[size_t(index)].BoardDate(); };
  for (auto at = std::partition_point(order.begin(), order.end(),
                                      [&](int32_t index) { return dateOf(index) < date; });
       at != order.end() && dateOf(*at) == date; ++at) {
    if ((found < 0 || *at < found) && SameName(recs[size_t(*at)].Name(), name)) found = *at;
  }
  return true;
}

}  // namespace

int32_t FindRec(std::string_view name, int32_t date) {
  int32_t found = -1;
  if (currentValid && !LeagueView &&
      FindInLocalView(ViewRecs, viewOrder, aheadRecs, currentStamp, name, date, found))
    return found;
  if (otherView.valid && !otherView.league &&
      FindInLocalView(otherView.recs, otherView.order, otherView.ahead, otherView.stamp, name,
                      date, found))
    return found;
  for (int32_t i = 0; i < LocalCount; ++i) {
    const TPlayRec& rec = LocalRecs[size_t(i)];
    if (rec.BoardDate() == date && InUse(rec) && SameName(rec.Name(), name)) return i;
  }
  return -1;
}

bool FindRecIsQuick() {
  const TViewStamp now = StampNow();
  return (currentValid && !LeagueView && currentStamp == now) ||
         (otherView.valid && !otherView.league && otherView.stamp == now);
}

bool IsVisibleRec(int32_t index, int32_t today) {
  if (index < 0 || size_t(index) >= ViewRecs.size()) return false;
  const TPlayRec& rec = ViewRecs[size_t(index)];
  return InUse(rec) && rec.BoardDate() <= today;
}

const std::vector<uint8_t>* CallerRecsOfView() {
  const TCallerMarks& caller = callerMarks;
  const bool hold = caller.viewVersion != 0 && caller.viewVersion == ViewRecs.Version() &&
                    caller.marks.size() == ViewRecs.size() && caller.league == LeagueView &&
                    caller.bbs == (LeagueView ? LeagueBBS : 0) && caller.user == CurrentUser;
  return hold ? &caller.marks : nullptr;
}

bool ViewBefore(int32_t a, int32_t b) {
  return KeyBefore(KeyOf(ViewRecs[size_t(a)], a), KeyOf(ViewRecs[size_t(b)], b));
}

namespace {

// The view in place made to hold for its records before its order is read: built again when
// they changed in memory since it was built.
void EnsureCurrent() {
  if (unranked.viewVersion == 0 || unranked.viewVersion != ViewRecs.Version()) RefreshView();
}

// Puts the records of the board dates first..last into their ranking order, each date once.
void RankDates(int32_t first, int32_t last) {
  TUnranked& days = unranked;
  const auto from = std::lower_bound(days.dates.begin(), days.dates.end(), first);
  const auto to = std::upper_bound(from, days.dates.end(), last);
  if (from == to) return;
  static std::vector<TRankKey> keys;
  auto at = viewOrder.begin();
  for (auto date = from; date != to; ++date) {
    at = std::partition_point(at, viewOrder.end(),
                              [&](int32_t index) { return DateOfView(index) < *date; });
    auto end = at;
    keys.clear();
    for (; end != viewOrder.end() && DateOfView(*end) == *date; ++end)
      keys.push_back(KeyOf(ViewRecs[size_t(*end)], *end));
    SortDay(keys.data(), keys.size());
    for (const TRankKey& key : keys) *at++ = key.index;
  }
  days.dates.erase(from, to);
}

}  // namespace

TOrderSpan TViewOrder::Dates(int32_t first, int32_t last) {
  EnsureCurrent();
  if (first <= last) RankDates(first, last);
  const auto begin = viewOrder.begin();
  const auto from = std::partition_point(begin, viewOrder.end(),
                                         [&](int32_t index) { return DateOfView(index) < first; });
  const auto to = std::partition_point(from, viewOrder.end(),
                                       [&](int32_t index) { return DateOfView(index) <= last; });
  TOrderSpan span;
  span.begin_ = viewOrder.data() + (from - begin);
  span.end_ = viewOrder.data() + (std::max(from, to) - begin);
  span.first_ = int32_t(from - begin);
  span.dateBefore_ = from == begin ? 0 : DateOfView(*(from - 1));
  return span;
}

size_t TViewOrder::size() {
  EnsureCurrent();
  return viewOrder.size();
}

int32_t TViewOrder::FirstDate() {
  EnsureCurrent();
  return viewOrder.empty() ? 0 : DateOfView(viewOrder.front());
}

void TReadGrouping::Start(int32_t total) {
  done = false;
  today = Today();
  user = CurrentUser;
  ahead.clear();
  marks.clear();
  marks.reserve(RoomFor(total));
  marks.resize(size_t(total), 0);
  grouper = std::make_unique<TViewGrouper>(order, unranked, size_t(total));
}

void TReadGrouping::Piece(int32_t from, int32_t n) {
  if (grouper == nullptr) return;
  // Records past those the read began with: the view is then built from the records.
  if (size_t(from) + size_t(n) > marks.size()) {
    grouper.reset();
    return;
  }
  GroupLocal(*grouper, marks, ahead, user, today, size_t(from), size_t(n));
}

void TReadGrouping::End(int32_t total) {
  if (grouper == nullptr) return;
  marks.resize(size_t(total));
  grouper->Finish([](int32_t index) { return LocalRecs[size_t(index)].BoardDate(); });
  grouper.reset();
  done = true;
  recs = LocalRecs.data();
  count = total;
}

namespace scorestore {

TReadSink& ReadGrouping() { return readGrouping; }

void DropReadGrouping() {
  readGrouping.grouper.reset();
  readGrouping.done = false;
}

void NoteAppended(int32_t base) {
  appendFromVersion = scoresVersion;
  // Records appended leave the view's own as they were: the caller's marks of them still hold.
  const bool marksHeld =
      callerMarks.viewVersion != 0 && callerMarks.viewVersion == ViewRecs.Version();
  const bool unrankedHeld = unranked.viewVersion != 0 && unranked.viewVersion == ViewRecs.Version();
  ScoresChanged();
  if (marksHeld) callerMarks.viewVersion = ViewRecs.Version();
  if (unrankedHeld) unranked.viewVersion = ViewRecs.Version();
  appendVersion = scoresVersion;
  appendBase = base;
}

void ResetView() {
  ScoresChanged();
  appendFromVersion = appendVersion = 0;
  appendBase = 0;
  currentValid = false;
  ownView = false;
  otherView = TBuiltView{};
  callerMarks = TCallerMarks{};
  unranked = TUnranked{};
  aheadRecs.clear();
  DropReadGrouping();
  ViewRecs.clear();
  ViewBBS.clear();
  ViewCount = 0;
  viewOrder.clear();
  LeagueView = false;
}

}  // namespace scorestore

void ScoresChanged() {
  ++scoresVersion;
  // The view in place reads the records where they are: it shows the change as it stands.
  ViewRecs.NoteChanged();
}

void TViewRecs::clear() {
  head_ = nullptr;
  headCount_ = 0;
  picked_ = nullptr;
  picks_.clear();
  own_.clear();
  NoteChanged();
}

void TViewRecs::Over(const TPlayRec* head, size_t count) {
  head_ = head;
  headCount_ = count;
  NoteChanged();
}

void TViewRecs::PickFrom(const TPlayRec* from) {
  picked_ = from;
  NoteChanged();
}

void TViewRecs::Own(std::vector<TPlayRec> recs) {
  own_ = std::move(recs);
  head_ = own_.data();
  headCount_ = own_.size();
  picked_ = nullptr;
  picks_.clear();
  NoteChanged();
}

}  // namespace vexil
