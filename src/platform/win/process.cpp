#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace vexil {

uint32_t OsProcessId() { return uint32_t(GetCurrentProcessId()); }

namespace {

bool timerHeld = false;

void ReleaseTimerResolution() {
  if (timerHeld) timeEndPeriod(1);
  timerHeld = false;
}

}  // namespace

void HoldTimerResolution() {
  if (timerHeld || timeBeginPeriod(1) != TIMERR_NOERROR) return;
  timerHeld = true;
  AddExitProc(ReleaseTimerResolution);
  static const bool once = std::atexit(ReleaseTimerResolution) == 0;  // an end past the chain
  (void)once;
}

void OsExit(int32_t code) {
  std::fflush(nullptr);
  ExitProcess(UINT(code));
}

}  // namespace vexil
