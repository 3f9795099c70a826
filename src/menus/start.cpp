/*
 * Calls each menus module's start-up once, beginning with the scoreboards' line list, tables and
 * records, then the screens.
 */
#include "menus/start.h"

#include "menus/calendar.h"
#include "menus/mainmenu.h"
#include "menus/program.h"
#include "menus/records.h"
#include "menus/sblines.h"
#include "menus/sbtables.h"
#include "menus/scoreboard.h"

namespace vexil {

void StartMenus() {
  InitSbLines();
  InitSbTables();
  InitRecords();
  InitScoreboard();
  InitCalendar();
  InitMainMenu();
  InitProgram();
}

}  // namespace vexil
