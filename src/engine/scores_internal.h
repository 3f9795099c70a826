// What the score store's sources (scores*.cpp) share among themselves; nothing outside the
// engine's folder includes it (tools/check_layers.py sees to that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scores_file.h"

namespace vexil::scorestore {

extern const char* const ScoreFileName;

// Room for an array of count records and the games the session appends to it, so that the
// first of them does not move the whole array.
inline size_t RoomFor(int64_t count) { return size_t(count) + size_t(count / 16) + 64; }

// The view's side of a load, which the store's loader drives. A whole read of vexil.dat goes
// through ReadGrouping, which groups this BBS's view piece by piece as the records come in, so
// that the view built right after the read need not read every record again; DropReadGrouping
// once the load is over, as what it grouped serves that load alone.
TReadSink& ReadGrouping();
void DropReadGrouping();
// After a load of vexil.dat and, when joined, of the league's records: puts the view of that kind
// in place, as UseView does, taking in the records appended from appendedFrom on when nothing
// else changed (so a few new games cost a merge, not a build).
void ViewAfterLoad(TFileChange change, int32_t appendedFrom, bool leagueChanged, bool league);
// The records of vexil.dat could not be held: why, for the sysop (a read of the file throws
// std::bad_alloc, or std::length_error with this text for more slots than an index can number).
std::string CannotHoldText(int64_t slots);
// A load held every record: no problem to tell. Or it could not: LocalRecs is emptied (its memory
// given back) and ScoreHoldProblem tells why.
void HeldAll();
void HoldFailed(std::string problem);
// No view, nothing kept (start-up).
void ResetView();

// The store's debug check, which every entry point runs: the view in place and the one kept are
// in one of the states of scores.h and hold what that state promises. It stops a Debug build (or
// a sanitizer build) at the first fault; compiled out of the others.
#ifdef NDEBUG
inline void CheckStore() {}
#else
void CheckStore();
#endif

}  // namespace vexil::scorestore
