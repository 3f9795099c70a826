#include "menus/start.h"

#include "menus/calendar.h"
#include "menus/mainmenu.h"
#include "menus/program.h"
#include "menus/sblines.h"
#include "menus/scoreboard.h"

namespace vexil {

void StartMenus() {
  InitSbLines();
  InitScoreboard();
  InitCalendar();
  InitMainMenu();
  InitProgram();
}

}  // namespace vexil
