// The keys editor screen: the caller rebinds the nine play actions.
#pragma once

namespace vexil {

// The whole screen; returns when the caller leaves it (a changed set saved to vexil.key).
void KeysScreen();

}  // namespace vexil
