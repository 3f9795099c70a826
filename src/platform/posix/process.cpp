#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace vexil {

uint32_t OsProcessId() { return uint32_t(getpid()); }

void HoldTimerResolution() {}

void OsExit(int32_t code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace vexil
