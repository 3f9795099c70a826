// The scoreboard view: the records the scoreboards may show (this BBS's alone, or the whole
// league's), the visible ones by board date in the day's ranking order, and the caller's own
// among them.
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

// The records of a view, read where they are held rather than copied: the first ones straight
// from one array (LocalRecs in this BBS's view, LeagueRecs in the league's), the rest picked by
// index from another (the league view's records of this BBS, from LocalRecs). A view is good only
// while the arrays under it stay as they were: after a change of LocalRecs or LeagueRecs in
// memory (noted by ScoresChanged) it is read again only once UseView or BuildView has put a view
// in place. Records installed with InstallView, as a test or a reference build does, are the
// view's own.
class TViewRecs {
public:
  TViewRecs() = default;
  TViewRecs(TViewRecs&&) noexcept = default;
  TViewRecs& operator=(TViewRecs&&) noexcept = default;
  TViewRecs(const TViewRecs&) = delete;
  TViewRecs& operator=(const TViewRecs&) = delete;

  const TPlayRec& operator[](size_t i) const {
    return i < headCount_ ? head_[i] : picked_[picks_[i - headCount_]];
  }
  // A record written through this is written where it is held: as for any change of LocalRecs
  // or LeagueRecs, ScoresChanged must follow.
  TPlayRec& operator[](size_t i) { return const_cast<TPlayRec&>(std::as_const(*this)[i]); }
  size_t size() const { return headCount_ + picks_.size(); }
  bool empty() const { return size() == 0; }
  // Differs whenever the view may show other records than before: every build, extension or
  // installed record gives a new number, and so does every change of the records in memory.
  uint64_t Version() const { return version_; }
  void NoteChanged() { version_ = ++lastVersion_; }

  // An empty view.
  void clear();
  // The view's first count records are those at head onwards; whatever is picked follows them.
  void Over(const TPlayRec* head, size_t count);
  // The array the picked records are in (it may have moved since the last pick).
  void PickFrom(const TPlayRec* from);
  void Pick(int32_t index) { picks_.push_back(index); }
  void ReservePicks(size_t count) { picks_.reserve(count); }
  // The view's own records, in place of any it read where they were held.
  void Own(std::vector<TPlayRec> recs);

private:
  const TPlayRec* head_ = nullptr;
  size_t headCount_ = 0;
  const TPlayRec* picked_ = nullptr;
  std::vector<int32_t> picks_;
  std::vector<TPlayRec> own_;
  uint64_t version_ = 0;
  static inline uint64_t lastVersion_ = 0;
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
// ranks it first. A view whose records changed in memory since it was built (ScoresChanged) is
// built again before its order is read.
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
// number, the visible ones by board date (ViewOrder), and whether it is the league's.
extern TViewRecs ViewRecs;
extern std::vector<uint16_t> ViewBBS;
extern int32_t ViewCount;
extern TViewOrder ViewOrder;
extern bool LeagueView;

// Builds the view afresh from LocalRecs (and the league's records for the league view).
void BuildView(bool league);
// Puts a view of these records of its own in place, built as BuildView builds one from the
// records held: for tests and benchmarks that make up a view without files. bbs holds the league
// BBS number of each record for a league view (missing ones are 0) and is not used otherwise.
void InstallView(std::vector<TPlayRec> recs, std::vector<uint16_t> bbs, bool league);
// The view of that kind as BuildView would give it now. A view built from the same records, on
// the same day and under the same league settings is used again instead of being built anew: the
// one in place, or the one of the other kind that it last replaced. So the menus can switch
// between this BBS's view and the league's, and reload unchanged files, at no cost.
void UseView(bool league);
// LocalRecs or the league's records may have changed in memory: no view built before is used
// again. (Loading the scores notes it by itself.)
void ScoresChanged();
bool IsVisibleRec(int32_t index, int32_t today);
// Index in LocalRecs of the first valid record of that name and board date, or -1.
int32_t FindRec(std::string_view name, int32_t date);
// Whether FindRec answers now without reading every record: a current view of this BBS's records
// is at hand (in place, or kept for the switch back). A walk that asks about many dates asks
// FindRec for each only then.
bool FindRecIsQuick();
// Which visible records of the view in place are the caller's (CurrentUser's, and in the league
// view on this BBS), one byte per record, non-zero for the caller's: marked while the view was
// built, as its records were read anyway. Null when the marks do not hold for the view in place and the
// caller now (another caller, records changed or installed since); then look at the records.
const std::vector<uint8_t>* CallerRecsOfView();
// The ranking order of the view (a total order on ViewRecs indices).
bool ViewBefore(int32_t a, int32_t b);

}  // namespace vexil
