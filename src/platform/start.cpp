/*
 * Starts the platform modules in turn: build code, timer steps, then console.
 */
#include "platform/start.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/target.h"

namespace vexil {

void StartPlatform() {
  InitTarget();
  HoldTimerResolution();
  InitConsole();
}

}  // namespace vexil
