/*
 * Resets every play module's state, in dependency order, through one call.
 */
#include "play/start.h"

#include "play/gameflow.h"
#include "play/keys.h"
#include "play/playscreen.h"
#include "play/playstate.h"

namespace vexil {

void StartPlay() {
  InitPlayState();
  InitKeys();
  InitPlayScreen();
  InitGameFlow();
}

}  // namespace vexil
