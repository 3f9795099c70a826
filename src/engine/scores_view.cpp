#include "engine/scores_view.h"

#include <algorithm>
#include <cassert>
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

namespace scorestore {

// The view builder's hold on the records of a view, which nothing else puts in.
struct TRecsEditor {
  static void Clear(TViewRecs& recs) {
    recs.head_ = nullptr;
    recs.headCount_ = 0;
    recs.picked_ = nullptr;
    recs.picks_.clear();
    recs.own_.clear();
  }
  // The first count records are those at head onwards; whatever is picked follows them.
  static void Over(TViewRecs& recs, const TPlayRec* head, size_t count) {
    recs.head_ = head;
    recs.headCount_ = count;
  }
  // The array the picked records are in (it may have moved since the last pick).
  static void PickFrom(TViewRecs& recs, const TPlayRec* from) { recs.picked_ = from; }
  static void Pick(TViewRecs& recs, int32_t index) { recs.picks_.push_back(index); }
  static void ReservePicks(TViewRecs& recs, size_t count) { recs.picks_.reserve(count); }
  // Records of the view's own, in place of any it read where they were held.
  static void Own(TViewRecs& recs, std::vector<TPlayRec> own) {
    Clear(recs);
    recs.own_ = std::move(own);
    recs.head_ = recs.own_.data();
    recs.headCount_ = recs.own_.size();
  }
  // A record read by the builder, whatever state the view is in.
  static const TPlayRec& At(const TViewRecs& recs, size_t i) {
    return i < recs.headCount_ ? recs.head_[i] : recs.picked_[recs.picks_[i - recs.headCount_]];
  }
};

}  // namespace scorestore

using namespace scorestore;

namespace {

// What a view holds for: the records it was built from (the count of their changes in memory,
// and for a view of the records held the arrays themselves), the day, the caller and the league's
// settings that decide which local records are the league's. A view whose inputs are those of
// now is the view BuildView would give now.
struct TViewInputs {
  uint64_t records = 0;
  const void* local = nullptr;
  int32_t localCount = 0;
  const void* league = nullptr;
  int32_t leagueCount = 0;
  int32_t today = 0;
  std::string user;
  uint32_t leagueId = 0;
  uint16_t leagueBbs = 0;
  int32_t leagueFrom = 0;
};

// What the screens show beside a view's records, which the view itself does not depend on: the
// start date and the BBSes' names. A change of it gives the view a new version (ViewVersion).
struct TShownWith {
  int32_t startDate = 0;
  std::string bbsName;
  std::vector<std::string> bbsNames;
  std::vector<bool> bbsHidden;
};

// The states of a view (see scores.h).
enum TViewState : uint8_t { vsNone, vsBuilt, vsStale };

// What a view is beside its public parts (ViewRecs, ViewBBS, ViewCount, LeagueView).
struct TViewBook {
  TViewState state = vsNone;
  bool own = false;  // records of its own (InstallView), not those held
  uint64_t version = 0;
  TViewInputs inputs;
  TShownWith shown;  // as when the version was given
  TIdxArr order;
  // The board dates whose records stand in the order as they were met, not yet in the day's
  // ranking order, ascending; a date not listed is ranked.
  std::vector<int32_t> unranked;
  std::vector<uint8_t> marks;  // the caller's visible records (CallerRecsOfView)
  // In a view of this BBS's records, the records in use dated after the view's day (out of its
  // order until their day comes), in file order; empty otherwise.
  std::vector<int32_t> ahead;
};

// The view in place and its public parts.
TViewBook current;
std::vector<uint16_t> viewBbs;
int32_t viewCount = 0;
bool leagueView = false;

// The view the one in place last replaced, kept for the switch back.
struct TKeptView {
  TViewBook book;
  TViewRecs recs;
  std::vector<uint16_t> bbs;
  bool league = false;
};
TKeptView other;

// Changes of the records in memory counted (every load that changed them, every ScoresChanged),
// and the versions given to views so far: neither goes back in a run, so no view's version is
// ever another's.
uint64_t recordsChanges = 1;
uint64_t lastVersion = 0;

// The dates ViewOrder last handed out, kept for the next read of the same ones (a table reads a
// day's winner and then its entrants). Ranking other dates moves none of their records, so the
// stretch holds as long as the view keeps its version.
struct TLastDates {
  uint64_t version = 0;  // 0 for none
  int32_t first = 0;
  int32_t last = 0;
  TOrderSpan span;
};
TLastDates lastDates;

const TPlayRec& Rec(int32_t index) { return TRecsEditor::At(ViewRecs, size_t(index)); }

bool InputsHold(const TViewInputs& in, bool own) {
  if (in.records != recordsChanges) return false;
  if (!own && (in.local != LocalRecs.data() || in.localCount != LocalCount ||
               in.league != LeagueRecs.data() || in.leagueCount != LeagueRecCount))
    return false;
  return in.today == Today() && in.user == CurrentUser && in.leagueId == LeagueID &&
         in.leagueBbs == LeagueBBS && in.leagueFrom == LeagueFrom;
}

bool ShownHolds(const TShownWith& shown) {
  return shown.startDate == StartDate && shown.bbsName == BBSName &&
         shown.bbsNames == LeagueBBSNames && shown.bbsHidden == LeagueBBSHidden;
}

// The view in place takes a new version: what it is or what is shown with it changed.
void NewVersion() {
  current.version = ++lastVersion;
  current.shown = {StartDate, BBSName, LeagueBBSNames, LeagueBBSHidden};
}

TViewInputs InputsNow(bool own) {
  TViewInputs in;
  in.records = recordsChanges;
  if (!own) {
    in.local = LocalRecs.data();
    in.localCount = LocalCount;
    in.league = LeagueRecs.data();
    in.leagueCount = LeagueRecCount;
  }
  in.today = Today();
  in.user = CurrentUser;
  in.leagueId = LeagueID;
  in.leagueBbs = LeagueBBS;
  in.leagueFrom = LeagueFrom;
  return in;
}

// The records held changed in memory: the views read them where they are, so neither the one in
// place nor the one kept holds for them any more.
void RecordsChanged() {
  ++recordsChanges;
  if (current.state == vsBuilt) current.state = vsStale;
  if (other.book.state == vsBuilt) other.book.state = vsStale;
}

// The view in place is a built one and holds for what it was built from.
bool CurrentHolds() { return current.state == vsBuilt && InputsHold(current.inputs, current.own); }

// The view just put in place (built, extended, grouped again) holds for now, under a new version.
void Placed() {
  current.state = vsBuilt;
  current.inputs = InputsNow(current.own);
  NewVersion();
  viewCount = int32_t(ViewRecs.size());
}

// The view in place and the other one change places.
void SwapWithOther() {
  std::swap(current, other.book);
  std::swap(ViewRecs, other.recs);
  std::swap(viewBbs, other.bbs);
  std::swap(leagueView, other.league);
  viewCount = int32_t(ViewRecs.size());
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

// Scratch of the ranking, kept for its room.
std::vector<TRankKey> rankKeys;
std::vector<TRankKey> sortBuffer;

inline uint32_t Unsigned(int32_t v) { return uint32_t(v) ^ 0x80000000u; }

inline TRankKey KeyOf(const TPlayRec& r, int32_t index) {
  return {uint64_t(~Unsigned(r.Score())) << 32 | r.Seconds(), Unsigned(r.PlayedDate()),
          Unsigned(r.BoardDate()), index};
}

// The rest of the order, for records equal in every packed field.
bool TieBefore(int32_t a, int32_t b) {
  const int32_t byName = CompareNames(Rec(a).Name(), Rec(b).Name());
  if (byName != 0) return byName < 0;
  if (leagueView) {
    const uint16_t bbsA = size_t(a) < viewBbs.size() ? viewBbs[size_t(a)] : 0;
    const uint16_t bbsB = size_t(b) < viewBbs.size() ? viewBbs[size_t(b)] : 0;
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
  std::vector<TRankKey>& buffer = sortBuffer;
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

int32_t DateOfView(int32_t index) { return Rec(index).BoardDate(); }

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
  void Start(int32_t total) override;
  void Piece(int32_t from, int32_t n) override;
  void End(int32_t total) override;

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

// The view's own records grouped as BuildView groups those it reads: the visible ones by board
// date, the caller's marked.
void GroupOwnView() {
  const int32_t today = Today();
  const size_t count = ViewRecs.size();
  const uint16_t callerBbs = leagueView ? LeagueBBS : 0;
  current.marks.assign(count, 0);
  current.ahead.clear();
  TViewGrouper sorter(current.order, current.unranked, count);
  for (size_t i = 0; i < count; ++i) {
    const TPlayRec& rec = Rec(int32_t(i));
    if (!InUse(rec) || rec.BoardDate() > today) continue;
    sorter.Add(rec.BoardDate(), int32_t(i));
    if (!leagueView || viewBbs[i] == callerBbs)
      current.marks[i] = SameName(rec.Name(), CurrentUser) ? 1 : 0;
  }
  sorter.Finish(DateOfView);
  current.own = true;
  Placed();
}

// The view in place made to hold for what it is built from now: its own records grouped again,
// or built again from the records held.
void RefreshView() {
  if (current.own)
    GroupOwnView();
  else
    BuildView(leagueView);
}

// The view in place made to hold before it is read.
void EnsureCurrent() {
  if (!CurrentHolds()) RefreshView();
}

// Puts the records of the board dates first..last into their ranking order, each date once.
void RankDates(int32_t first, int32_t last) {
  std::vector<int32_t>& dates = current.unranked;
  const auto from = std::lower_bound(dates.begin(), dates.end(), first);
  const auto to = std::upper_bound(from, dates.end(), last);
  if (from == to) return;
  std::vector<TRankKey>& keys = rankKeys;
  TIdxArr& order = current.order;
  auto at = order.begin();
  for (auto date = from; date != to; ++date) {
    at = std::partition_point(at, order.end(),
                              [&](int32_t index) { return DateOfView(index) < *date; });
    auto end = at;
    keys.clear();
    for (; end != order.end() && DateOfView(*end) == *date; ++end)
      keys.push_back(KeyOf(Rec(*end), *end));
    SortDay(keys.data(), keys.size());
    for (const TRankKey& key : keys) *at++ = key.index;
  }
  dates.erase(from, to);
}

// The records appended to vexil.dat from base on put where a build would put them: after the
// view's records, and into the order by a merge, so that a few new games cost a pass over the
// order and not a sort. Into a ranked day a new game goes where it ranks; a day not ranked yet
// stays so, the game only having to land among that day's records, which the date order alone
// sees to.
void ExtendView(int32_t base) {
  const int32_t first = viewCount;
  // The array may have moved as it grew.
  if (!leagueView) {
    TRecsEditor::Over(ViewRecs, LocalRecs.data(),
                      std::min(size_t(std::max(LocalCount, 0)), LocalRecs.size()));
  } else {
    TRecsEditor::PickFrom(ViewRecs, LocalRecs.data());
    for (int32_t i = base; i < LocalCount; ++i) {
      if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
        TRecsEditor::Pick(ViewRecs, i);
        viewBbs.push_back(LeagueBBS);
      }
    }
  }
  const int32_t count = int32_t(ViewRecs.size());
  const int32_t today = Today();
  std::vector<int32_t> added;
  for (int32_t i = first; i < count; ++i) {
    const TPlayRec& rec = Rec(i);
    const bool visible = InUse(rec) && rec.BoardDate() <= today;
    current.marks.push_back(visible && SameName(rec.Name(), CurrentUser) ? 1 : 0);
    if (visible)
      added.push_back(i);
    else if (!leagueView && InUse(rec))
      current.ahead.push_back(i);
  }
  std::sort(added.begin(), added.end(), [](int32_t a, int32_t b) {
    return KeyBefore(KeyOf(Rec(a), a), KeyOf(Rec(b), b));
  });
  MergeIntoOrder(
      current.order, added,
      [](int32_t a, int32_t b) { return KeyBefore(KeyOf(Rec(a), a), KeyOf(Rec(b), b)); },
      [](int32_t index) { return index; });
  Placed();
}

// FindRec answered from a view of this BBS's records that holds now: there the records of a
// board date up to the view's day are one stretch of the order, found by halving, where a search
// of the records themselves would read them all. False when the view is no such view.
bool FindInLocalView(const TViewBook& book, bool league, const TViewRecs& recs,
                     std::string_view name, int32_t date, int32_t& found) {
  if (book.state != vsBuilt || book.own || league || !InputsHold(book.inputs, false)) return false;
  found = -1;
  if (date > book.inputs.today) {
    // Played ahead: the few records the order leaves out, in file order.
    for (const int32_t index : book.ahead) {
      const TPlayRec& rec = TRecsEditor::At(recs, size_t(index));
      if (rec.BoardDate() == date && SameName(rec.Name(), name)) {
        found = index;
        break;
      }
    }
    return true;
  }
  const auto dateOf = [&](int32_t index) { return TRecsEditor::At(recs, size_t(index)).BoardDate(); };
  for (auto at = std::partition_point(book.order.begin(), book.order.end(),
                                      [&](int32_t index) { return dateOf(index) < date; });
       at != book.order.end() && dateOf(*at) == date; ++at) {
    if ((found < 0 || *at < found) && SameName(TRecsEditor::At(recs, size_t(*at)).Name(), name))
      found = *at;
  }
  return true;
}

}  // namespace

TViewRecs ViewRecs;
const std::vector<uint16_t>& ViewBBS = viewBbs;
const int32_t& ViewCount = viewCount;
TViewOrder ViewOrder;
const bool& LeagueView = leagueView;

uint64_t ViewVersion() {
  CheckStore();
  EnsureCurrent();
  if (!ShownHolds(current.shown)) NewVersion();
  return current.version;
}

bool ViewHolds() {
  CheckStore();
  return CurrentHolds();
}

void BuildView(bool league) {
  CheckStore();
  leagueView = league;
  current.own = false;
  TRecsEditor::Clear(ViewRecs);
  viewBbs.clear();
  const int32_t today = Today();
  const size_t localCount = std::min(size_t(std::max(LocalCount, 0)), LocalRecs.size());
  std::vector<uint8_t>& marks = current.marks;
  marks.clear();
  current.ahead.clear();
  const std::string_view user = CurrentUser;
  const auto mine = [user](const TPlayRec& rec) {
    return uint8_t(SameName(rec.Name(), user) ? 1 : 0);
  };
  if (league) {
    const size_t leagueCount =
        std::min(size_t(std::max(LeagueRecCount, 0)), LeagueRecs.size());
    // Room as well for the games appended while the view is in place (ExtendView).
    viewBbs.reserve(leagueCount + RoomFor(LocalCount));
    viewBbs.assign(LeagueRecBBS.begin(),
                   LeagueRecBBS.begin() +
                       std::ptrdiff_t(std::min(leagueCount, LeagueRecBBS.size())));
    viewBbs.resize(leagueCount, 0);
    TRecsEditor::Over(ViewRecs, LeagueRecs.data(), leagueCount);
    TRecsEditor::PickFrom(ViewRecs, LocalRecs.data());
    TRecsEditor::ReservePicks(ViewRecs, RoomFor(LocalCount));
    marks.reserve(leagueCount + RoomFor(LocalCount));
    marks.resize(leagueCount, 0);
    TViewGrouper sorter(current.order, current.unranked, leagueCount + localCount);
    for (size_t i = 0; i < leagueCount; ++i) {
      const TPlayRec& rec = LeagueRecs[i];
      if (!InUse(rec) || rec.BoardDate() > today) continue;
      sorter.Add(rec.BoardDate(), int32_t(i));
      if (viewBbs[i] == LeagueBBS) marks[i] = mine(rec);
    }
    for (size_t i = 0; i < localCount; ++i) {
      const TPlayRec& rec = LocalRecs[i];
      if (!InUse(rec) || !InLeague(rec.BoardDate())) continue;
      const int32_t index = int32_t(ViewRecs.size());
      TRecsEditor::Pick(ViewRecs, int32_t(i));
      viewBbs.push_back(LeagueBBS);
      if (rec.BoardDate() > today) {
        marks.push_back(0);
        continue;
      }
      marks.push_back(mine(rec));
      sorter.Add(rec.BoardDate(), index);
    }
    sorter.Finish(DateOfView);
  } else {
    TRecsEditor::Over(ViewRecs, LocalRecs.data(), localCount);
    TReadGrouping& read = readGrouping;
    if (read.done && read.recs == LocalRecs.data() && size_t(read.count) == localCount &&
        read.today == today && read.user == user) {
      // Grouped as the records were read: taken over as it is.
      current.order.swap(read.order);
      marks.swap(read.marks);
      current.ahead.swap(read.ahead);
      current.unranked.swap(read.unranked);
      read.done = false;
    } else {
      marks.reserve(RoomFor(LocalCount));
      marks.resize(localCount, 0);
      TViewGrouper sorter(current.order, current.unranked, localCount);
      GroupLocal(sorter, marks, current.ahead, user, today, 0, localCount);
      sorter.Finish([](int32_t index) { return LocalRecs[size_t(index)].BoardDate(); });
    }
  }
  Placed();
}

void InstallView(std::vector<TPlayRec> recs, std::vector<uint16_t> bbs, bool league) {
  CheckStore();
  leagueView = league;
  const size_t count = recs.size();
  TRecsEditor::Own(ViewRecs, std::move(recs));
  viewBbs.clear();
  if (league) {
    viewBbs = std::move(bbs);
    viewBbs.resize(count, 0);
  }
  GroupOwnView();
}

void UseView(bool league) {
  CheckStore();
  if (!current.own && leagueView == league && CurrentHolds()) return;
  if (!other.book.own && other.league == league && other.book.state == vsBuilt &&
      InputsHold(other.book.inputs, false)) {
    SwapWithOther();
    return;
  }
  // The view in place is kept for a switch back; BuildView reuses the other one's memory.
  if (!current.own && CurrentHolds()) SwapWithOther();
  BuildView(league);
}

void ScoresChanged() {
  CheckStore();
  RecordsChanged();
}

int32_t FindRec(std::string_view name, int32_t date) {
  CheckStore();
  int32_t found = -1;
  if (FindInLocalView(current, leagueView, ViewRecs, name, date, found)) return found;
  if (FindInLocalView(other.book, other.league, other.recs, name, date, found)) return found;
  for (int32_t i = 0; i < LocalCount; ++i) {
    const TPlayRec& rec = LocalRecs[size_t(i)];
    if (rec.BoardDate() == date && InUse(rec) && SameName(rec.Name(), name)) return i;
  }
  return -1;
}

bool FindRecIsQuick() {
  CheckStore();
  const auto quick = [](const TViewBook& book, bool league) {
    return book.state == vsBuilt && !book.own && !league && InputsHold(book.inputs, false);
  };
  return quick(current, leagueView) || quick(other.book, other.league);
}

bool IsVisibleRec(int32_t index, int32_t today) {
  if (index < 0 || size_t(index) >= ViewRecs.size()) return false;
  const TPlayRec& rec = ViewRecs[size_t(index)];
  return InUse(rec) && rec.BoardDate() <= today;
}

const std::vector<uint8_t>& CallerRecsOfView() {
  CheckStore();
  EnsureCurrent();
  return current.marks;
}

bool ViewBefore(int32_t a, int32_t b) {
  return KeyBefore(KeyOf(ViewRecs[size_t(a)], a), KeyOf(ViewRecs[size_t(b)], b));
}

TOrderSpan TViewOrder::Dates(int32_t first, int32_t last) {
  CheckStore();
  EnsureCurrent();
  TLastDates& kept = lastDates;
  if (kept.version == current.version && kept.first == first && kept.last == last) {
    assert(kept.span.begin() >= current.order.data() &&
           kept.span.end() <= current.order.data() + current.order.size() &&
           "a view keeps its order while it keeps its version");
    return kept.span;
  }
  if (first <= last) RankDates(first, last);
  const TIdxArr& order = current.order;
  const auto begin = order.begin();
  const auto from = std::partition_point(begin, order.end(),
                                         [&](int32_t index) { return DateOfView(index) < first; });
  const auto to = std::partition_point(from, order.end(),
                                       [&](int32_t index) { return DateOfView(index) <= last; });
  TOrderSpan span;
  span.begin_ = order.data() + (from - begin);
  span.end_ = order.data() + (std::max(from, to) - begin);
  span.first_ = int32_t(from - begin);
  span.dateBefore_ = from == begin ? 0 : DateOfView(*(from - 1));
  kept = {current.version, first, last, span};
  return span;
}

size_t TViewOrder::size() {
  CheckStore();
  EnsureCurrent();
  return current.order.size();
}

int32_t TViewOrder::FirstDate() {
  CheckStore();
  EnsureCurrent();
  return current.order.empty() ? 0 : DateOfView(current.order.front());
}

#ifndef NDEBUG
void TViewRecs::CheckRead() {
  assert(current.state != vsStale && "the view is read while its records changed under it");
  // A view of the records held reads them where they are: they must still be there.
  assert((current.state == vsNone || current.own ||
          (current.inputs.local == LocalRecs.data() && current.inputs.league == LeagueRecs.data())) &&
         "the view is read while the records under it have moved");
}

namespace {

// The versions of the last two views whose order was walked whole: ranking a date keeps the
// order as the walk checks it, so a view is walked once (the one in place and the one kept).
uint64_t walked[2] = {0, 0};
size_t nextWalked = 0;

// What a view in the given state holds: see scores.h.
void CheckBook(const TViewBook& book, const TViewRecs& recs, const std::vector<uint16_t>& bbs,
               bool league) {
  const size_t count = recs.size();
  assert((league ? bbs.size() == count : bbs.empty()) && "a BBS number for every league record");
  if (book.state == vsNone) {
    assert(count == 0 && book.order.empty() && book.unranked.empty() && book.marks.empty() &&
           "no view holds nothing");
    return;
  }
  assert(book.version != 0 && book.version <= lastVersion && "a built view has its version");
  assert(book.marks.size() == count && "a mark for every record of the view");
  assert(book.order.size() <= count && "the order holds the view's records at most once");
  assert(std::adjacent_find(book.unranked.begin(), book.unranked.end(),
                            [](int32_t a, int32_t b) { return a >= b; }) == book.unranked.end() &&
         "the unranked dates ascend, each once");
  assert((!league || book.ahead.empty()) && "only this BBS's view keeps its played-ahead records");
  // The order whole, while that costs little: visible records of the view, by board date. Only
  // while the records are where the view reads them: a view that lost them (the arrays replaced
  // in memory) is out of date, built again before it is read.
  constexpr size_t Checked = 100000;
  const bool recordsThere =
      book.own || (book.inputs.local == LocalRecs.data() && book.inputs.league == LeagueRecs.data() &&
                   size_t(std::max(book.inputs.localCount, 0)) <= LocalRecs.size() &&
                   size_t(std::max(book.inputs.leagueCount, 0)) <= LeagueRecs.size());
  if (book.state != vsBuilt || !recordsThere || book.order.size() > Checked ||
      book.version == walked[0] || book.version == walked[1])
    return;
  walked[nextWalked] = book.version;
  nextWalked ^= 1;
  int32_t date = INT32_MIN;
  for (const int32_t index : book.order) {
    assert(index >= 0 && size_t(index) < count && "the order holds the view's records");
    const TPlayRec& rec = TRecsEditor::At(recs, size_t(index));
    assert(InUse(rec) && rec.BoardDate() <= book.inputs.today && "the order holds visible records");
    assert(rec.BoardDate() >= date && "the order runs by board date");
    date = rec.BoardDate();
  }
}

}  // namespace

namespace scorestore {

void CheckStore() {
  assert(viewCount == int32_t(ViewRecs.size()) && "ViewCount counts the view's records");
  CheckBook(current, ViewRecs, viewBbs, leagueView);
  CheckBook(other.book, other.recs, other.bbs, other.league);
  assert(recordsChanges >= current.inputs.records && recordsChanges >= other.book.inputs.records);
}

}  // namespace scorestore
#endif

namespace scorestore {

TReadSink& ReadGrouping() { return readGrouping; }

void DropReadGrouping() {
  readGrouping.grouper.reset();
  readGrouping.done = false;
}

void ViewAfterLoad(TFileChange change, int32_t appendedFrom, bool leagueChanged, bool league) {
  // Whether the view in place held for the records as they were before this load.
  const bool heldBefore = !current.own && current.state == vsBuilt && leagueView == league &&
                          current.inputs.records == recordsChanges;
  if (change != fcNone || leagueChanged) RecordsChanged();
  // A first read grouped the view as it went: built from that rather than merged in.
  if (change == fcAppended && !leagueChanged && heldBefore && !readGrouping.done &&
      current.inputs.localCount == appendedFrom) {
    // What else the view was built from must be as it was too.
    TViewInputs was = current.inputs;
    was.records = recordsChanges;
    was.local = LocalRecs.data();  // the array may have moved as it grew
    was.localCount = LocalCount;
    if (InputsHold(was, false)) {
      ExtendView(appendedFrom);
      return;
    }
  }
  UseView(league);
}

void ResetView() {
  ++recordsChanges;
  // Emptied, the room of its arrays kept: a load at start-up fills them as the last one did.
  current.state = vsNone;
  current.own = false;
  current.version = 0;
  current.inputs = TViewInputs{};
  current.shown = TShownWith{};
  current.order.clear();
  current.unranked.clear();
  current.marks.clear();
  current.ahead.clear();
  other = TKeptView{};
  DropReadGrouping();
  TRecsEditor::Clear(ViewRecs);
  viewBbs.clear();
  viewCount = 0;
  leagueView = false;
}

}  // namespace scorestore

}  // namespace vexil
