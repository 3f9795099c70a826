// The play layer's start-up.
#pragma once

namespace vexil {

// Every play module's state to its start values, in the order the modules depend on each other:
// the play state, the caller's keys, the play screen, the game flow. Runs after the league's
// (apps/vexil/main.cpp has the order of the layers); the play tests run it before each case. A
// play module with state adds its start-up here.
void StartPlay();

}  // namespace vexil
