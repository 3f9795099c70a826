// The league exchange: when one is due, running it, and the main menu's league line.
#pragma once

#include <string>

namespace vexil {

// An exchange should run now.
bool LeagueSyncDue();
// Runs one exchange (force skips the due test); true when it ran to its end without failure.
bool SyncWithLeague(bool force);
// The main menu's league line; empty when the BBS takes no part in a league.
std::string LeagueStatusText();

}  // namespace vexil
