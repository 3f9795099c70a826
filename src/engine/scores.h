// The score store: the score file vexil.dat, the data lock vexil.lck and the scoreboard view
// built from the local records and, in a league, the league's. Its parts by job: the record
// (scores_record.h), the lock (scores_lock.h), the file and the records held (scores_file.h), the
// view (scores_view.h); this is the store as one, loading and saving.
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
  bool opened = true;         // false: vexil.dat is there but could not be opened
  TFileChange file = fcNone;  // what changed of vexil.dat's records since the last load
  bool league = false;        // the league's records were read anew (their files changed)
  bool Changed() const { return file != fcNone || league; }
  // The load's answer as a truth value: false only when vexil.dat could not be opened.
  explicit operator bool() const { return opened; }
};
// Reloads LocalRecs, the league's records when joined, and the view, and tells what changed.
// False (as a truth value) only when vexil.dat exists but cannot be opened.
TScoresLoad LoadScores();
// Appends rec under the data lock unless its player already has a record for its board date.
// True with the new index; false with the existing record's index, or -1 when the write failed
// or the lock could not be taken.
bool SaveNewRec(const TPlayRec& rec, int32_t& index);

}  // namespace vexil
