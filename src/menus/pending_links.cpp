// TEMPORARY: stand-ins for the key bindings and the league exchange, so that the menus link
// before those modules are built. This file goes when the real modules land; nothing here is
// the behaviour of those modules.
#include "league/exchange.h"
#include "play/keys.h"

namespace vexil {

const char* const ActionNames[9] = {"Move left", "Move right", "Cycle gems",
                                    "Cycle back", "Soft drop", "Hard drop",
                                    "Ghost on/off", "Pause", "Quit board"};
TKeyMap KeyMap{};

std::string KeysText(int32_t) { return "(no key)"; }

bool LeagueSyncDue() { return false; }
bool SyncWithLeague(bool) { return false; }
std::string LeagueStatusText() { return std::string(); }

}  // namespace vexil
