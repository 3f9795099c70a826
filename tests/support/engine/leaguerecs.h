// The league's records as the league client's loader hands them to the engine.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/scores.h"

namespace vexil {

// Each record with the number of its BBS.
using TLeagueRecs = std::vector<std::pair<uint16_t, TPlayRec>>;

// Puts the records in the engine's league record list, as a load of the league's file does.
void FillLeagueRecs(const TLeagueRecs& recs);

}  // namespace vexil
