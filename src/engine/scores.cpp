#include "engine/scores.h"

#include <new>
#include <stdexcept>
#include <string>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores_internal.h"

namespace vexil {

using namespace scorestore;

std::function<bool()> OnLoadLeagueRecs;

namespace {

// LoadScores, telling the caller whether every record of the file is in LocalRecs.
TScoresLoad LoadScoresChecked(bool& complete) {
  // What a whole read groups serves the view built from it now, and nothing later.
  struct TGroupingDropped {
    ~TGroupingDropped() { DropReadGrouping(); }
  } dropped;
  const bool joined = LeagueJoined();
  TScoresLoad load;
  try {
    const TScoreRead read = ReadScoreFile(LeagueView && joined ? nullptr : &ReadGrouping());
    complete = read.complete;
    load.opened = read.opened;
    load.file = read.change;
    if (!read.opened) {
      if (read.change != fcNone) ScoresChanged();
      BuildView(false);
      return load;
    }
    load.league = joined && OnLoadLeagueRecs && OnLoadLeagueRecs();
    ViewAfterLoad(read.change, read.appendedFrom, load.league, LeagueView && joined);
    HeldAll();
    return load;
  } catch (const std::bad_alloc&) {
    HoldFailed(CannotHoldText(LocalCount) + " (" + std::to_string(LocalRecs.size()) + " read)");
  } catch (const std::length_error& e) {
    HoldFailed(e.what());
  }
  // The records that could not all be held are none: an empty table and view, as when the file
  // cannot be opened.
  DropReadGrouping();
  complete = false;
  load = {};
  load.opened = false;
  load.file = fcReplaced;
  ScoresChanged();
  BuildView(false);
  return load;
}

// The earliest board date of the records in use of vexil.dat, loaded now; 0 for none.
int32_t EarliestScoreDate() {
  if (!LoadScores()) return 0;
  int32_t earliest = 0;
  for (int32_t i = 0; i < LocalCount; ++i) {
    if (!IsValidRec(i)) continue;
    // A damaged record must not become the start date.
    const int32_t date = LocalRecs[size_t(i)].BoardDate();
    if (IsValidYMD(date) && (earliest == 0 || date < earliest)) earliest = date;
  }
  return earliest;
}

}  // namespace

void InitScores() {
  ResetView();
  LocalRecs.clear();
  LocalCount = 0;
  LeagueRecs.clear();
  LeagueRecCount = 0;
  LeagueRecBBS.clear();
  LeagueBBSNames.clear();
  LeagueBBSHidden.clear();
  OnLoadLeagueRecs = nullptr;
  ForgetLockProblems();
  OnEarliestScoreDate = EarliestScoreDate;
  CheckStore();
}

TScoresLoad LoadScores() {
  CheckStore();
  bool complete;
  const TScoresLoad load = LoadScoresChecked(complete);
  CheckStore();
  return load;
}

bool SaveNewRec(const TPlayRec& rec, int32_t& index) {
  CheckStore();
  index = -1;
  TDataLock lock;
  // Appending without the lock could put two nodes' records at one index.
  if (!lock.Held()) return false;
  // Without every record in hand a second record for the board cannot be ruled out.
  bool complete;
  if (!LoadScoresChecked(complete) || !complete) return false;
  index = FindRec(rec.Name(), rec.BoardDate());
  if (index >= 0) return false;
  return AppendRec(rec, index);
}

}  // namespace vexil
