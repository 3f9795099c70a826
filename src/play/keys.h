// The caller's key bindings: nine play actions with up to four keys each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexil {

// Action a, slot s is element a * 4 + s; 0 is an empty slot.
using TKeyMap = std::array<uint16_t, 36>;

// The names of the nine play actions, "Move left" to "Quit board".
extern const char* const ActionNames[9];
// The live key set of the current caller.
extern TKeyMap KeyMap;

// The names of the action's keys in slot order, joined by ", "; "(no key)" when it has none.
std::string KeysText(int32_t action);

}  // namespace vexil
