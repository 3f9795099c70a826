// The program's entry. Every layer's start-up runs first, bottom layer first, then the visit.
// A layer added later puts its Start call here, after the layers it builds on; a
// module added to a layer puts its init into that layer's start (src/<layer>/start.cpp).
#include "door/start.h"
#include "engine/start.h"
#include "league/start.h"
#include "menus/program.h"
#include "menus/start.h"
#include "play/start.h"
#include "platform/process.h"
#include "platform/start.h"

int main(int argc, char** argv) {
  return vexil::RunProgram(argc, argv, [] {
    vexil::StartPlatform();
    vexil::StartEngine();
    vexil::StartDoor();
    vexil::StartLeague();
    vexil::StartPlay();
    vexil::StartMenus();
    vexil::MainProgram();
  });
}
