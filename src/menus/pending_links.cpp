// TEMPORARY: stand-ins for the key bindings, so that the menus link before that module is
// built. This file goes when the real module lands; nothing here is its behaviour.
#include "play/keys.h"

namespace vexil {

const char* const ActionNames[9] = {"Move left", "Move right", "Cycle gems",
                                    "Cycle back", "Soft drop", "Hard drop",
                                    "Ghost on/off", "Pause", "Quit board"};
TKeyMap KeyMap{};

std::string KeysText(int32_t) { return "(no key)"; }

}  // namespace vexil
