// The door kit's state with its start values, its hooks, and the once-a-second checks of
// carrier, idle time and time left.
#include "door/door.h"

#include "door/door_internal.h"
#include "platform/clock.h"
#include "platform/text.h"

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
TDoorProc DoorPendingOutput;
TDoorProc DoorColourChanged;

void InitDoor() {
  DropInfo = TDoorDropInfo{};
  LastKey = TDoorLastKey{};
  LightBarIndex = 0;
  LightBarItems.clear();
  MOREPrompts = TDoorMOREPrompts{" <MORE>", " |0A<|02MORE|0A>", 7};
  ProgName.clear();
  Session = TDoorSession{};

  OnCLP = nullptr;
  OnCarrierLost = DefaultCarrierLost;
  OnLocalLogin = DefaultLocalLogin;
  OnStatusBar = DefaultStatusBar;
  OnSysopKey = nullptr;
  OnIdleTimeout = DefaultIdleTimeout;
  OnIdleWarning = nullptr;
  OnTimeExpired = DefaultTimeExpired;
  OnTimeWarning = nullptr;
  OnUsage = DefaultUsage;

  RawDisplay = false;
  OldExitProc = nullptr;
  LocalMode = true;
  DoorPendingOutput = nullptr;
  DoorColourChanged = nullptr;
}

bool DoorIsLocal() { return LocalMode; }

namespace doorkit {

int32_t MsToNextCheck() {
  const double days = NowDateTime() - Session.LastTick;
  const double ms = (days < 0 ? -days : days) * double(MsPerDay) + 0.5;
  return ms >= 1000 ? 0 : 1000 - int32_t(ms);
}

void CallHook(const TDoorProc& hook) {
  if (TDoorProc call = hook) call();
}

}  // namespace doorkit

namespace {

// Whole seconds between two date-times. The difference goes to the nearest millisecond first, so
// floating-point error never moves a result by one second.
int64_t WholeSeconds(double a, double b) {
  const double days = a > b ? a - b : b - a;
  const double ms = days * double(MsPerDay) + 0.5;
  if (ms >= 9.0e18) return int64_t(9.0e15);
  return int64_t(ms) / 1000;
}

void CallWarning(const TDoorWarningProc& hook, int32_t seconds) {
  if (seconds % 60 == 1 && seconds / 60 <= 5 && hook) {
    TDoorWarningProc call = hook;
    call(uint8_t(seconds / 60));
  }
}

}  // namespace

using doorkit::CallHook;

void DoorCheckTimers() {
  // A local line can go too (a stdio bridge's caller hangs up, a signal ends the visit): looked
  // at on every poll, timers or not, as it costs next to nothing.
  const bool localLost = LocalMode && !DoorCarrierOK();
  if (localLost) CallHook(OnCarrierLost);
  if (!Session.TimersOn) return;
  if (WholeSeconds(NowDateTime(), Session.LastTick) < 1) return;
  if (!localLost && !DoorCarrierOK()) CallHook(OnCarrierLost);
  if (Session.DoIdleCheck && DoorSecondsIdle() > Session.MaxIdle) CallHook(OnIdleTimeout);
  if (Session.DoIdleCheck)
    CallWarning(OnIdleWarning, SaturateInt32(int64_t(Session.MaxIdle) - DoorSecondsIdle()));
  if (DoorSecondsLeft() < 1) CallHook(OnTimeExpired);
  CallWarning(OnTimeWarning, DoorSecondsLeft());
#ifdef _WIN32
  if (!LocalMode) CallHook(OnStatusBar);
#endif
  Session.LastTick = NowDateTime();
}

int32_t DoorSecondsIdle() { return SaturateInt32(WholeSeconds(NowDateTime(), LastKey.KeyTime)); }

int32_t DoorSecondsLeft() {
  return SaturateInt32(int64_t(DropInfo.MaxSeconds) - WholeSeconds(NowDateTime(), Session.TimeOn));
}

}  // namespace vexil
