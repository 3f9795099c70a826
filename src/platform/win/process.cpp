#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace vexil {

uint32_t OsProcessId() { return uint32_t(GetCurrentProcessId()); }

void OsExit(int32_t code) {
  std::fflush(nullptr);
  ExitProcess(UINT(code));
}

}  // namespace vexil
