// The score file vexil.dat, the data lock vexil.lck and the scoreboard view built from both the
// local records and, in a league, the league's.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexil {

class TFile;

constexpr uint8_t PlayRecMark = 0xD6;  // a record in use; any other Mark is an empty slot
constexpr int32_t PlayRecSize = 64;
constexpr int32_t MaxNameLength = 30;

// Little-endian fields of the file records, read the same on every build.
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One game: the 64-byte record of vexil.dat, of the league's record lists and of the view.
// Multi-byte fields are stored little-endian and reached through the accessors, so the bytes are
// the same on every build. A record of all zero bytes is an empty slot.
struct TPlayRec {
  uint8_t Mark;     // PlayRecMark when in use
  uint8_t Outcome;  // 0 started, 1 all columns dropped, 2 well full, 3 quit
  uint8_t BoardDateLE[4];
  uint8_t PlayedDateLE[4];
  uint8_t ScoreLE[4];
  uint8_t GemsClearedLE[2];
  uint8_t ColumnsDroppedLE[2];
  uint8_t BiggestClear;
  uint8_t BestChain;
  uint8_t Level;
  uint8_t Flags;  // bit 0 the well was emptied; bit 1 the Flash gem was cleared
  uint8_t SecondsLE[2];
  uint8_t NameBytes[31];  // length 0..30, then the characters, zero after the length
  uint8_t Extra[9];       // Extra[0] the league upload state; the rest 0

  // The readers are here, inline: the scoreboards call them for every record of a view.
  int32_t BoardDate() const { return int32_t(LoadLE32(BoardDateLE)); }
  void SetBoardDate(int32_t v);
  int32_t PlayedDate() const { return int32_t(LoadLE32(PlayedDateLE)); }
  void SetPlayedDate(int32_t v);
  int32_t Score() const { return int32_t(LoadLE32(ScoreLE)); }
  void SetScore(int32_t v);
  uint16_t GemsCleared() const { return LoadLE16(GemsClearedLE); }
  void SetGemsCleared(uint16_t v);
  uint16_t ColumnsDropped() const { return LoadLE16(ColumnsDroppedLE); }
  void SetColumnsDropped(uint16_t v);
  uint16_t Seconds() const { return LoadLE16(SecondsLE); }
  void SetSeconds(uint16_t v);
  // The stored name; a length byte above 30 reads as 30.
  std::string_view Name() const {
    return {reinterpret_cast<const char*>(NameBytes + 1),
            size_t(NameBytes[0] < MaxNameLength ? NameBytes[0] : MaxNameLength)};
  }
  // Stores the first 30 bytes of name and zeroes the rest of the field.
  void SetName(std::string_view name);
};
static_assert(sizeof(TPlayRec) == 64, "TPlayRec is the 64-byte record of vexil.dat");
static_assert(alignof(TPlayRec) == 1);
static_assert(std::is_trivially_copyable_v<TPlayRec> && std::is_standard_layout_v<TPlayRec>);

// Indices into ViewRecs.
using TIdxArr = std::vector<int32_t>;

// The name comparison used wherever names meet: byte by byte after folding a..z onto A..Z (no
// other letters), a name that is the start of the other first. Negative, 0 or positive.
int32_t CompareNames(std::string_view a, std::string_view b);
// Inline, so that a walk through every record passes over names of another length at once.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// vexil.dat as last loaded, in file order (index = record index in the file).
extern std::vector<TPlayRec> LocalRecs;
extern int32_t LocalCount;
// The league's records and the league BBS number of each, filled by OnLoadLeagueRecs.
extern std::vector<TPlayRec> LeagueRecs;
extern int32_t LeagueRecCount;
extern std::vector<uint16_t> LeagueRecBBS;
// Loads the league's records; installed by the league client's initialisation, empty before.
// Tells whether it replaced them: false when it kept those it had (their files unchanged), so
// that views built from them stay good.
extern std::function<bool()> OnLoadLeagueRecs;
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

// The current view: its records, their league BBS numbers (empty in the local view), their
// number, the visible ones by board date, and whether it is the league's. Within one board date
// ViewOrder holds the day's ranking order once RankViewDates has covered that date: a view is
// built with its days as the records were met, and each day is ranked the first time something
// reads its order, since most screens read a handful of days out of years of them.
extern TViewRecs ViewRecs;
extern std::vector<uint16_t> ViewBBS;
extern int32_t ViewCount;
extern TIdxArr ViewOrder;
extern bool LeagueView;

// Start-up: no records, an empty local view and no league loader (the league client's start-up
// installs its own after this one).
void InitScores();

// The data lock vexil.lck, a directory holding its holder's record (process id, machine, start).
// LockData takes it; a lock that is still there after about three seconds of waiting is cleared
// when nobody alive keeps it (its holder's process has ended on this machine, or it has no
// holder's record at all), and taken over by exactly one of the nodes waiting on it. A holder
// that is alive, or on another machine, is waited for up to 30 seconds. Only when even that does
// not get the lock (a live holder that never lets go, a directory where nothing can be made)
// does LockData answer false: the caller then writes nothing. While the lock is held its release
// is on the end-of-program chain, so Halt never leaves it behind. Calls nest: the lock is
// released by the UnlockData that matches the first LockData. UnlockData removes only a lock
// this process holds.
[[nodiscard]] bool LockData();
void UnlockData();
// How many times LockData has answered false in this run: a caller that cannot see the answer
// (it took the lock inside another module) tells a refusal by the count.
uint32_t LockRefusals();

// While one lives, LockData waits at most about ms for a live holder instead of 30 seconds; a lock
// that nobody alive keeps is still cleared at the end of that wait. For a caller whose screen
// waits on a deadline of its own (the league exchange).
class TShortLockWait {
public:
  explicit TShortLockWait(int32_t ms);
  ~TShortLockWait();
  TShortLockWait(const TShortLockWait&) = delete;
  TShortLockWait& operator=(const TShortLockWait&) = delete;

private:
  int32_t before_;
};

// Holds the data lock for a scope: LockData on entry, UnlockData on every way out. Callers check
// Held() before they write.
class TDataLock {
public:
  TDataLock() : held_(LockData()) {}
  ~TDataLock() {
    if (held_) UnlockData();
  }
  TDataLock(const TDataLock&) = delete;
  TDataLock& operator=(const TDataLock&) = delete;
  bool Held() const { return held_; }

private:
  bool held_;
};

// Opens vexil.dat for reading and writing, creating it when asked; retries for about two
// seconds while the refusal may pass. False when it does not exist (without create) or cannot be
// opened.
bool OpenScoreFile(bool create, TFile& file);
// Opens a data file of the home directory for reading and writing the way OpenScoreFile does
// (created when missing and asked for, 20 tries 100 ms apart while another node holds it; none
// after a refusal that cannot pass, such as no permission or a read-only install).
bool OpenDataFile(const std::string& name, bool create, TFile& file);
// The same for reading only, which is all a reader needs: false when the file is missing.
bool OpenDataFileToRead(const std::string& name, TFile& file);
// Reloads LocalRecs, the league's records when joined, and the view. False only when vexil.dat
// exists but cannot be opened.
bool LoadScores();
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
// Record index of LocalRecs is in use. Inline: the callers walk every record with it.
inline bool IsValidRec(int32_t index) {
  if (index < 0 || index >= LocalCount || size_t(index) >= LocalRecs.size()) return false;
  const TPlayRec& rec = LocalRecs[size_t(index)];
  return rec.Mark == PlayRecMark && rec.NameBytes[0] != 0;
}
bool IsVisibleRec(int32_t index, int32_t today);
// Index in LocalRecs of the first valid record of that name and board date, or -1.
int32_t FindRec(std::string_view name, int32_t date);
// Whether FindRec answers now without reading every record: a current view of this BBS's records
// is at hand (in place, or kept for the switch back). A walk that asks about many dates asks
// FindRec for each only then.
bool FindRecIsQuick();
// Appends rec under the data lock unless its player already has a record for its board date.
// True with the new index; false with the existing record's index, or -1 when the write failed
// or the lock could not be taken.
bool SaveNewRec(const TPlayRec& rec, int32_t& index);
// Rewrites record index in place, all but its league state byte (Extra[0]), which the league
// exchange owns; true when all 63 bytes were written.
bool RewriteRec(int32_t index, const TPlayRec& rec);
// Which visible records of the view in place are the caller's (CurrentUser's, and in the league
// view on this BBS), one byte per record, non-zero for the caller's: marked while the view was
// built, as its records were read anyway. Null when the marks do not hold for the view in place and the
// caller now (another caller, records changed or installed since); then look at the records.
const std::vector<uint8_t>* CallerRecsOfView();
// The ranking order of the view (a total order on ViewRecs indices).
bool ViewBefore(int32_t a, int32_t b);
// Puts the view's records of the board dates first..last in ViewOrder into their ranking order
// (each date once; a ranked date costs nothing more). Whoever reads the order within a date asks
// for it first; a walk of the whole order asks for every date (RankView). A view whose records
// changed in memory since it was built (ScoresChanged) is built again first: its order no longer
// holds for them.
void RankViewDates(int32_t first, int32_t last);
inline void RankView() { RankViewDates(INT32_MIN, INT32_MAX); }

}  // namespace vexil
