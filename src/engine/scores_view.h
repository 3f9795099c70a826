// The scoreboard view: the records the scoreboards may show (this BBS's alone, or the whole
// league's), the visible ones by board date in the day's ranking order, and the caller's own
// among them. Its states and its one version are described in scores.h.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scores_file.h"
#include "engine/scores_record.h"

namespace vexil {

// Indices into ViewRecs.
using TIdxArr = std::vector<int32_t>;

namespace scorestore {
struct TRecsEditor;
}

// The records of a view, read where they are held rather than copied: the first ones straight
// from one array (LocalRecs in this BBS's view, LeagueRecs in the league's), the rest picked by
// index from another (the league view's records of this BBS, from LocalRecs). Records installed
// with InstallView, as a test or a reference build does, are the view's own. Only the view's
// builder puts records in.
class TViewRecs {
public:
  TViewRecs() = default;
  TViewRecs(TViewRecs&&) noexcept = default;
  TViewRecs& operator=(TViewRecs&&) noexcept = default;
  TViewRecs(const TViewRecs&) = delete;
  TViewRecs& operator=(const TViewRecs&) = delete;

  const TPlayRec& operator[](size_t i) const {
    CheckRead();
    return i < headCount_ ? head_[i] : picked_[picks_[i - headCount_]];
  }
  // A record written through this is written where it is held: as for any change of LocalRecs
  // or LeagueRecs, ScoresChanged must follow.
  TPlayRec& operator[](size_t i) { return const_cast<TPlayRec&>(std::as_const(*this)[i]); }
  size_t size() const { return headCount_ + picks_.size(); }
  bool empty() const { return size() == 0; }

private:
  friend struct scorestore::TRecsEditor;
  // In Debug builds: the view is not read while it is out of date (see scores.h).
#ifdef NDEBUG
  static void CheckRead() {}
#else
  static void CheckRead();
#endif

  const TPlayRec* head_ = nullptr;
  size_t headCount_ = 0;
  const TPlayRec* picked_ = nullptr;
  std::vector<int32_t> picks_;
  std::vector<TPlayRec> own_;
};

// A stretch of the view's order as TViewOrder hands it out: every board date in it in its ranking
// order. It is good until the view changes (a load, a switch of the view, ScoresChanged).
class TOrderSpan {
public:
  const int32_t* begin() const { return begin_; }
  const int32_t* end() const { return end_; }
  size_t size() const { return size_t(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  int32_t operator[](size_t i) const { return begin_[i]; }
  // The position in the whole order of the first entry.
  int32_t First() const { return first_; }
  // The board date of the entry before the stretch in the whole order; 0 at its start.
  int32_t DateBefore() const { return dateBefore_; }
  TIdxArr Copy() const { return TIdxArr(begin_, end_); }

private:
  friend class TViewOrder;
  const int32_t* begin_ = nullptr;
  const int32_t* end_ = nullptr;
  int32_t first_ = 0;
  int32_t dateBefore_ = 0;
};

// The view's order: the visible records' indices by board date, ascending, and within a date in
// the day's ranking order, best first (a total order, ViewBefore). A view is built with its days
// as the records were met, and each day is ranked the first time something reads it, since most
// screens read a handful of days out of years of them: so the order is read only through what
// ranks it first. Every read makes the view hold for what it is built from first (ViewVersion).
class TViewOrder {
public:
  // The records of the board dates first..last, each date ranked; empty when first > last.
  TOrderSpan Dates(int32_t first, int32_t last);
  // The whole order, every date ranked.
  TOrderSpan All() { return Dates(INT32_MIN, INT32_MAX); }
  // The number of visible records and the board date of the first; neither needs a ranking.
  size_t size();
  bool empty() { return size() == 0; }
  int32_t FirstDate();  // 0 when the order is empty
};

// The current view: its records, their league BBS numbers (empty in the local view), their
// number, the visible ones by board date (ViewOrder), and whether it is the league's. Only the
// view's builder changes them.
extern TViewRecs ViewRecs;
extern const std::vector<uint16_t>& ViewBBS;
extern const int32_t& ViewCount;
extern TViewOrder ViewOrder;
extern const bool& LeagueView;

// The version of the view in place, once it holds for what it is built from (the records as they
// are in memory, the day, the caller and the league's settings; it is built again when they
// changed): a number no other view of the run has had, and another one when the start date or a
// BBS name shown beside the records has changed. Whatever is worked out from the view and kept
// holds exactly while this is the same.
uint64_t ViewVersion();
// Whether the view in place holds for what it is built from now, so that reading it builds
// nothing again.
bool ViewHolds();

// Builds the view afresh from LocalRecs (and the league's records for the league view).
void BuildView(bool league);
// Puts a view of these records of its own in place, built as BuildView builds one from the
// records held: for tests and benchmarks that make up a view without files. bbs holds the league
// BBS number of each record for a league view (missing ones are 0) and is not used otherwise.
void InstallView(std::vector<TPlayRec> recs, std::vector<uint16_t> bbs, bool league);
// The view of that kind as BuildView would give it now. A view built from the same records, on
// the same day and under the same settings is used again instead of being built anew: the one in
// place, or the one of the other kind that it last replaced. So the menus can switch between this
// BBS's view and the league's, and reload unchanged files, at no cost.
void UseView(bool league);
// LocalRecs or the league's records (or a view's own records) have changed in memory: the view
// in place no longer holds for them and is built again before it is read; no view built before
// is used again. (Loading the scores tells the view by itself.)
void ScoresChanged();
bool IsVisibleRec(int32_t index, int32_t today);
// Index in LocalRecs of the first valid record of that name and board date, or -1.
int32_t FindRec(std::string_view name, int32_t date);
// Whether FindRec answers now without reading every record: a current view of this BBS's records
// is at hand (in place, or kept for the switch back). A walk that asks about many dates asks
// FindRec for each only then.
bool FindRecIsQuick();
// Which records of the view in place are the caller's visible ones (CurrentUser's, and in the
// league view on this BBS), one byte per record, non-zero for the caller's: marked while the view
// was built, as its records were read anyway.
const std::vector<uint8_t>& CallerRecsOfView();
// The ranking order of the view (a total order on ViewRecs indices).
bool ViewBefore(int32_t a, int32_t b);

}  // namespace vexil
