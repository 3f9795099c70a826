// What the door kit's sources (door_*.cpp) share among themselves; nothing outside them
// includes it.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace vexil::doorkit {

// Milliseconds until the once-a-second check is due again; 0 when it is due now.
int32_t MsToNextCheck();
// Calls a hook through a copy, so a hook that replaces itself stays alive while it runs.
void CallHook(const TDoorProc& hook);

}  // namespace vexil::doorkit
