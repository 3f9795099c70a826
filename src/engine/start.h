// The engine layer's start-up.
#pragma once

namespace vexil {

// Every engine module's state to its start values, in the order the modules depend on each
// other. Runs after the platform's (apps/vexil/main.cpp has the order of the layers); the
// engine's tests run it before each case. An engine module with state adds its start-up here.
void StartEngine();

}  // namespace vexil
