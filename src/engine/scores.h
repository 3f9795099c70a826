// The score store: the score file vexil.dat, the data lock vexil.lck and the scoreboard view
// built from the local records and, in a league, the league's. Its parts by job: the record
// (scores_record.h), the lock (scores_lock.h), the file and the records held (scores_file.h), the
// view (scores_view.h); this is the store as one, loading and saving.
//
// The records held: LocalRecs (vexil.dat as last read) and the league's records and BBS table
// (as the league's loader last read its files). Only a load changes them, except a few writes in
// place that say so with ScoresChanged (a record's league state byte, tests and benchmarks).
//
// The view, and its states. The view is ViewRecs, ViewBBS, ViewCount, LeagueView and ViewOrder,
// with the caller's visible records (CallerRecsOfView) and, in this BBS's view, the records
// played ahead. It is built from the records held, or from records of its own (InstallView), for
// what it is made for: the records as they are, the day, the caller and the league's settings.
//
//   none      No view: at start-up (InitScores) until the first load or build. Empty.
//   built     The visible records by board date. A date whose records were not met in their
//             ranking order is listed as unranked, and ranked the first time ViewOrder hands it
//             out; ranked, the view is built with no such date left. Holds while what it was
//             made for is what there is: then it is the view BuildView would give now.
//   stale     Built, and then the records under it changed in memory (ScoresChanged): its order
//             and marks no longer hold for them. Nothing may read a record of it.
//   A built view whose day, caller or league settings are no longer those of now, or whose arrays
//   were replaced, no longer holds either: it is treated as stale.
//
//   none, built, stale --BuildView, InstallView--------------------------> built, new version
//   built   --ViewOrder.Dates/All--> the same view, the dates handed out ranked (same version)
//   built   --a load that changed nothing, UseView of its own kind--------> the same view
//   built   --a load that found records appended and nothing else--------> built, extended
//   built   --UseView of the other kind--> the view of that kind kept from before, when it
//           holds (its own version), else built; the one left is kept for the switch back
//   built   --ScoresChanged------------------------------------------------> stale
//   stale, or no longer holding --a load, or any read through ViewOrder, CallerRecsOfView or
//           ViewVersion---------------------------------------------------> built, new version
//
// The one version: every view put in place as built gets a number no view of the run had before
// (ViewVersion), and keeps it while it holds, through switches away and back; what the screens
// show beside its records (the start date, this BBS's and the league's BBS names) does not change
// the view, but a change of it gives the view a new number when ViewVersion is next asked.
// Whatever is worked out from the view and kept is kept for that version and nothing else: the
// scoreboards' kept tables, the standings' all-time players and the dates ViewOrder last handed
// out. A view read while it does not hold is built again first, so nothing kept from an older
// picture is ever taken for the one in place.
//
// The store's debug check (CheckStore, in Debug and sanitizer builds) runs at every entry point
// and stops at the first view that is not what its state says; a record read from a stale view
// stops it at once.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/scores_file.h"
#include "engine/scores_lock.h"
#include "engine/scores_record.h"
#include "engine/scores_view.h"

namespace vexil {

// Loads the league's records; installed by the league client's initialisation, empty before.
// Tells whether it replaced them: false when it kept those it had (their files unchanged), so
// that views built from them stay good.
extern std::function<bool()> OnLoadLeagueRecs;

// Start-up: no records, an empty local view and no league loader (the league client's start-up
// installs its own after this one).
void InitScores();

// What a load of the scores found.
struct TScoresLoad {
  bool opened = true;  // false: vexil.dat is there but could not be opened or its records held
  TFileChange file = fcNone;  // what changed of vexil.dat's records since the last load
  bool league = false;        // the league's records were read anew (their files changed)
  bool Changed() const { return file != fcNone || league; }
  // The load's answer as a truth value: false only when vexil.dat could not be read.
  explicit operator bool() const { return opened; }
};
// Reloads LocalRecs, the league's records when joined, and the view, and tells what changed.
// False (as a truth value) only when vexil.dat exists but cannot be opened, or its records cannot
// be held in memory (ScoreHoldProblem says why; the local table is then empty). The holes of a
// sparse file are not read: they are empty slots.
TScoresLoad LoadScores();
// Appends rec under the data lock unless its player already has a record for its board date.
// True with the new index; false with the existing record's index, or -1 when the write failed
// or the lock could not be taken.
bool SaveNewRec(const TPlayRec& rec, int32_t& index);

}  // namespace vexil
