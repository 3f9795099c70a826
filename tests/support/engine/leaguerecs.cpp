/*
 * Replaces the engine's league records with the given pairs, keeping the BBS list, record list and
 * count in step.
 */
#include "support/engine/leaguerecs.h"

namespace vexil {

void FillLeagueRecs(const TLeagueRecs& recs) {
  LeagueRecs.clear();
  LeagueRecBBS.clear();
  for (const auto& [bbs, rec] : recs) {
    LeagueRecBBS.push_back(bbs);
    LeagueRecs.push_back(rec);
  }
  LeagueRecCount = int32_t(LeagueRecs.size());
}

}  // namespace vexil
