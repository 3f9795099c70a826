#include "door/door.h"

namespace vexil {

TDoorDropInfo DropInfo;
TDoorLastKey LastKey;
int32_t LightBarIndex = 0;
std::vector<std::string> LightBarItems;
TDoorMOREPrompts MOREPrompts;
std::string ProgName;
TDoorSession Session;

TDoorCLPProc OnCLP;
TDoorProc OnCarrierLost;
TDoorProc OnLocalLogin;
TDoorProc OnStatusBar;
TDoorSysopKeyFunc OnSysopKey;
TDoorProc OnIdleTimeout;
TDoorWarningProc OnIdleWarning;
TDoorProc OnTimeExpired;
TDoorWarningProc OnTimeWarning;
TDoorProc OnUsage;

bool RawDisplay = false;
TDoorProc OldExitProc;
bool LocalMode = true;

void InitDoor() {
  DropInfo = TDoorDropInfo{};
  LastKey = TDoorLastKey{};
  LightBarIndex = 0;
  LightBarItems.clear();
  MOREPrompts = TDoorMOREPrompts{" <MORE>", " |0A<|02MORE|0A>", 7};
  ProgName.clear();
  Session = TDoorSession{};

  // The default procedures of the session hooks are installed here once they exist.
  OnCLP = nullptr;
  OnCarrierLost = nullptr;
  OnLocalLogin = nullptr;
  OnStatusBar = nullptr;
  OnSysopKey = nullptr;
  OnIdleTimeout = nullptr;
  OnIdleWarning = nullptr;
  OnTimeExpired = nullptr;
  OnTimeWarning = nullptr;
  OnUsage = nullptr;

  RawDisplay = false;
  OldExitProc = nullptr;
  LocalMode = true;
}

bool DoorIsLocal() { return LocalMode; }

}  // namespace vexil
