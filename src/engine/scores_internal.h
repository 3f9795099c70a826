// What the score store's sources (scores*.cpp) share among themselves; nothing outside them
// includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scores.h"

namespace vexil::scorestore {

extern const char* const ScoreFileName;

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

extern uint64_t scoresVersion;
// The last change, when it was records appended to vexil.dat and nothing else: the version
// before it, the version it made and the count of records before it. A view built at the version
// before takes the new records in without a rebuild.
extern uint64_t appendFromVersion;
extern uint64_t appendVersion;
extern int32_t appendBase;

// The caller's records of a view (CallerRecsOfView), and what they were marked for.
struct TCallerMarks {
  std::vector<uint8_t> marks;
  std::string user;
  bool league = false;
  uint16_t bbs = 0;
  uint64_t viewVersion = 0;  // of the view's records when marked; 0 for none
};

// The board dates of a view whose records stand in ViewOrder as they were met, not yet in the
// day's ranking order (RankViewDates puts them in it), ascending; and the version of the view's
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

extern bool currentValid;
// The view in place holds records of its own (InstallView), not those of LocalRecs or LeagueRecs.
extern bool ownView;
extern TViewStamp currentStamp;
extern TBuiltView otherView;  // the view the one in place last replaced
extern TCallerMarks callerMarks;  // those of the view in place
extern TUnranked unranked;        // the dates of the view in place not yet ranked
// In a view of this BBS's records, the records in use dated after the view's day (out of its
// order until their day comes), in file order; empty in the league's view.
extern std::vector<int32_t> aheadRecs;

// A whole read of vexil.dat groups this BBS's view as it goes (Start before it, a piece of
// records at a time as each is read, End with the count read), so that the view built right
// after it need not read every record again; Drop once the load is over.
void StartReadGrouping(int32_t count);
void GroupReadPiece(int32_t from, int32_t n);
void EndReadGrouping(int32_t count);
void DropReadGrouping();

// Records appended to vexil.dat after the first base: a change a view can take in as it is.
void NoteAppended(int32_t base);
inline bool InUse(const TPlayRec& rec) {
  return rec.Mark == PlayRecMark && rec.NameBytes[0] != 0;
}
// Room for an array of count records and the games the session appends to it, so that the
// first of them does not move the whole array.
inline size_t RoomFor(int64_t count) { return size_t(count) + size_t(count / 16) + 64; }

}  // namespace vexil::scorestore
