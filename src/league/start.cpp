/*
 * Resets the league files' state first, then the exchange's.
 */
#include "league/start.h"

#include "league/exchange.h"
#include "league/leaguefiles.h"

namespace vexil {

void StartLeague() {
  InitLeagueFiles();
  InitExchange();
}

}  // namespace vexil
