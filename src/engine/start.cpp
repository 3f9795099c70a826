/*
 * Resets the engine's state by calling each module's start-up in a fixed order.
 */
#include "engine/start.h"

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"

namespace vexil {

void StartEngine() {
  InitDates();
  InitConfig();
  InitScores();
  InitLeagueRules();
}

}  // namespace vexil
