#include "menus/start.h"

#include "menus/sblines.h"
#include "menus/scoreboard.h"

namespace vexil {

void StartMenus() {
  InitSbLines();
  InitScoreboard();
}

}  // namespace vexil
