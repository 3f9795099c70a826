// The league client's start-up.
#pragma once

namespace vexil {

// Every league module's state to its start values, the league's score loader installed into the
// engine's OnLoadLeagueRecs. Runs after the engine's (apps/vexil/main.cpp has the order of the
// layers); the league's tests run it before each case. A league module with state adds its
// start-up here.
void StartLeague();

}  // namespace vexil
