// This BBS joined to a league, as a joined vexil.ini leaves the configuration: the setup tests
// and benchmarks of every layer start from. Header-only, so benchmarks take it without the test
// libraries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config.h"

namespace vexil {

struct TTestLeague {
  uint32_t id = 7;
  uint16_t bbs = 1;  // this BBS's number in the league
  uint32_t seed = 99;
  int32_t from = 20200101;
  std::string server = "127.0.0.1:1";
  std::string bbsName = "Home Base";
};

inline void JoinTestLeague(const TTestLeague& league = {}) {
  InterBBS = true;
  LeagueServer = league.server;
  BBSName = league.bbsName;
  LeagueID = league.id;
  LeagueBBS = league.bbs;
  LeagueSeed = league.seed;
  LeagueFrom = league.from;
}

}  // namespace vexil
