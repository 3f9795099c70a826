#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "engine/scores_internal.h"

namespace vexil {

using namespace scorestore;

namespace {

TViewStamp StampNow() {
  return {scoresVersion, Today(), LeagueID, LeagueBBS, LeagueFrom, LocalRecs.data(), LocalCount,
          LeagueRecs.data(), LeagueRecCount};
}

// The view in place and the other one change places.
void SwapWithOther() {
  std::swap(ViewRecs, otherView.recs);
  std::swap(ViewBBS, otherView.bbs);
  std::swap(ViewOrder, otherView.order);
  std::swap(LeagueView, otherView.league);
  std::swap(currentStamp, otherView.stamp);
  std::swap(currentValid, otherView.valid);
  ViewCount = int32_t(ViewRecs.size());
}

// The ranking order with its common fields packed into two words, so that sorting rarely needs
// to look at the records themselves. Both words are compared unsigned, ascending.
struct TRankKey {
  uint64_t high;  // board date ascending, then score descending
  uint64_t low;   // seconds ascending, then date played ascending
  int32_t index;
};

// The board date as the key's leading word holds it.
uint32_t DateKeyOf(int32_t index) {
  return uint32_t(ViewRecs[size_t(index)].BoardDate()) ^ 0x80000000u;
}

TRankKey RankKeyOf(int32_t index) {
  const TPlayRec& r = ViewRecs[size_t(index)];
  const uint32_t date = DateKeyOf(index);
  const uint32_t score = ~(uint32_t(r.Score()) ^ 0x80000000u);
  const uint32_t played = uint32_t(r.PlayedDate()) ^ 0x80000000u;
  return {uint64_t(date) << 32 | score, uint64_t(r.Seconds()) << 32 | played, index};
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

bool KeyBefore(const TRankKey& a, const TRankKey& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return TieBefore(a.index, b.index);
}

// Board dates span at most this many values for the keys to be put in date order by counting;
// a wider span (damaged dates) is sorted whole.
constexpr uint32_t MaxDateSpan = 1u << 20;

void SortViewOrder() {
  // Kept, so that a rebuilt view sorts in the same memory.
  static std::vector<TRankKey> keys;
  static std::vector<int32_t> byDate;
  static std::vector<uint32_t> starts;
  uint32_t first = UINT32_MAX, last = 0;
  for (int32_t i : ViewOrder) {
    first = std::min(first, DateKeyOf(i));
    last = std::max(last, DateKeyOf(i));
  }
  if (ViewOrder.empty() || last - first >= MaxDateSpan) {
    keys.clear();
    keys.reserve(ViewOrder.size());
    for (int32_t i : ViewOrder) keys.push_back(RankKeyOf(i));
    std::sort(keys.begin(), keys.end(), KeyBefore);
    for (size_t i = 0; i < keys.size(); ++i) ViewOrder[i] = keys[i].index;
    return;
  }
  // The board date leads the order: the records are placed in date order by counting, and only
  // each day's games, a few hundred where a whole sort would compare a million, are sorted, with
  // keys for that day alone.
  const uint32_t span = last - first + 1;
  starts.assign(span + 1, 0);
  for (int32_t i : ViewOrder) ++starts[DateKeyOf(i) - first + 1];
  for (uint32_t d = 1; d <= span; ++d) starts[d] += starts[d - 1];
  // Becomes the order: room as well for the games appended while the view is in place.
  if (byDate.capacity() < ViewOrder.size()) byDate.reserve(RoomFor(int64_t(ViewOrder.size())));
  byDate.resize(ViewOrder.size());
  for (int32_t i : ViewOrder) byDate[starts[DateKeyOf(i) - first]++] = i;
  // starts[d] is now where day d ends.
  uint32_t from = 0;
  for (uint32_t d = 0; d < span; ++d) {
    const uint32_t to = starts[d];
    if (to - from > 1) {
      keys.clear();
      for (uint32_t j = from; j < to; ++j) keys.push_back(RankKeyOf(byDate[j]));
      std::sort(keys.begin(), keys.end(), KeyBefore);
      for (uint32_t j = from; j < to; ++j) byDate[j] = keys[j - from].index;
    }
    from = to;
  }
  ViewOrder.swap(byDate);
}

}  // namespace

void BuildView(bool league) {
  LeagueView = league;
  ViewRecs.clear();
  ViewBBS.clear();
  if (league) {
    const size_t leagueCount =
        std::min(size_t(std::max(LeagueRecCount, 0)), LeagueRecs.size());
    // Room as well for the games appended while the view is in place (ExtendView).
    ViewRecs.reserve(leagueCount + RoomFor(LocalCount));
    ViewBBS.reserve(leagueCount + RoomFor(LocalCount));
    ViewRecs.assign(LeagueRecs.begin(), LeagueRecs.begin() + std::ptrdiff_t(leagueCount));
    for (size_t i = 0; i < leagueCount; ++i)
      ViewBBS.push_back(i < LeagueRecBBS.size() ? LeagueRecBBS[i] : 0);
    for (int32_t i = 0; i < LocalCount; ++i) {
      if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
        ViewRecs.push_back(LocalRecs[size_t(i)]);
        ViewBBS.push_back(LeagueBBS);
      }
    }
  } else {
    ViewRecs.reserve(RoomFor(LocalCount));
    ViewRecs.assign(LocalRecs.begin(), LocalRecs.begin() + LocalCount);
  }
  ViewCount = int32_t(ViewRecs.size());
  const int32_t today = Today();
  ViewOrder.clear();
  for (int32_t i = 0; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) ViewOrder.push_back(i);
  SortViewOrder();
  currentStamp = StampNow();
  currentValid = true;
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
  for (int32_t i = appendBase; i < LocalCount; ++i) {
    if (!LeagueView) {
      ViewRecs.push_back(LocalRecs[size_t(i)]);
    } else if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
      ViewRecs.push_back(LocalRecs[size_t(i)]);
      ViewBBS.push_back(LeagueBBS);
    }
  }
  ViewCount = int32_t(ViewRecs.size());
  const int32_t today = Today();
  const size_t middle = ViewOrder.size();
  for (int32_t i = first; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) ViewOrder.push_back(i);
  std::sort(ViewOrder.begin() + std::ptrdiff_t(middle), ViewOrder.end(), ViewBefore);
  std::inplace_merge(ViewOrder.begin(), ViewOrder.begin() + std::ptrdiff_t(middle),
                     ViewOrder.end(), ViewBefore);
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

bool IsVisibleRec(int32_t index, int32_t today) {
  if (index < 0 || size_t(index) >= ViewRecs.size()) return false;
  const TPlayRec& rec = ViewRecs[size_t(index)];
  return InUse(rec) && rec.BoardDate() <= today;
}

bool ViewBefore(int32_t a, int32_t b) {
  return KeyBefore(RankKeyOf(a), RankKeyOf(b));
}

}  // namespace vexil
