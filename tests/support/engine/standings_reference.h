// The rankings written the plain way, word for word from their rules (a linear search for a
// player's row, an insertion sort, one standings build per month), to hold the engine's fast
// forms against; and random scoreboard views to run both on.
#pragma once

#include <cstdint>

#include "engine/standings.h"

namespace vexil {

int32_t PlainFindDayStart(int32_t date);
void PlainDayRanking(int32_t date, TIdxArr& out);
void PlainSortStandings(TStandArr& rows);
void PlainBuildStandings(TStandArr& out, int32_t first, int32_t last);
void PlainAllTimeStandings(TStandArr& out);
void PlainMonthChamps(TMonthChampArr& out);
void PlainTopScores(TIdxArr& out, int32_t n);

struct TRandomViewSpec {
  uint64_t Seed = 1;
  int32_t Records = 5000;
  int32_t Players = 300;
  int32_t BBSes = 4;          // league BBS numbers 1..BBSes
  int32_t FirstDate = 20260101;
  int32_t Days = 90;          // board dates FirstDate .. FirstDate + Days - 1
  bool League = true;         // a league view (BBS numbers kept) or a local one
  bool Oddities = true;       // case variants, empty names, other marks, odd dates, duplicates
};

// Installs a view of random records (InstallView): records after Today() stay in ViewRecs but
// out of ViewOrder.
void MakeRandomView(const TRandomViewSpec& spec);

}  // namespace vexil
