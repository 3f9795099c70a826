// Puts the engine's module state back to what it is before start-up, so each test starts from
// the program's initial values.
#pragma once

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"

namespace vexil {

inline void ResetConfigValues() {
  PiecesPerDay = 60;
  MakeupDays = 30;
  PlayAheadDay = 22;
  SpecialBoards = true;
  BoardSeed = 0;
  StartDate = 0;
  InterBBS = false;
  LeagueServer.clear();
  BBSName.clear();
  LeagueName.clear();
  LeagueID = 0;
  LeagueKey.clear();
  LeagueBBS = 0;
  LeagueFrom = 0;
  LeagueGapFrom = 0;
  LeagueGapSeed = 0;
  LeagueGapPieces = 60;
  LeagueGapSpecial = true;
  LeagueSeed = 0;
  LeaguePieces = 60;
  LeagueSpecial = true;
  LeagueMakeup = 30;
  LeagueAhead = 22;
  HomeDir.clear();
  CurrentUser.clear();
  EffectiveMakeupDays = 30;
  EffectivePlayAheadDay = 22;
}

inline void ResetScoreState() {
  LocalRecs.clear();
  LocalCount = 0;
  LeagueRecs.clear();
  LeagueRecCount = 0;
  LeagueRecBBS.clear();
  OnLoadLeagueRecs = nullptr;
  ViewRecs.clear();
  ViewBBS.clear();
  ViewCount = 0;
  ViewOrder.clear();
  LeagueView = false;
}

// Both of the above, and no test date.
inline void ResetEngineState() {
  ResetConfigValues();
  ResetScoreState();
  TestToday = 0;
  TestDayOffset = 0;
  TestDayOffsetFixed = false;
}

}  // namespace vexil
