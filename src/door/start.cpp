#include "door/start.h"

#include "door/ansi.h"
#include "door/attrmirror.h"
#include "door/door.h"
#include "door/gamescreen.h"
#include "door/sock.h"
#include "door/tgtplat.h"
#ifdef _WIN32
#include "wincon/wincon.h"
#endif

namespace vexil {

void StartDoor() {
  InitTgtPlat();
#ifdef _WIN32
  InitWinCon();  // the body of the local screen's writer in these builds
#endif
  InitAttrMirror();
  InitAnsi();
  InitSock();
  InitDoor();
  InitGameScreen();
}

}  // namespace vexil
