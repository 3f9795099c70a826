/*
 * Sets the two build texts at start-up from compiler macros, testing _WIN64 before _WIN32, which
 * 64-bit Windows also defines; CompiledForText reads them, so it needs InitTgtPlat first.
 */
#include "door/tgtplat.h"

namespace vexil {

std::string PlatformOSName;
std::string PlatformBits;

void InitTgtPlat() {
#if defined(_WIN64)
  PlatformOSName = "Windows 64-bit";
  PlatformBits = "Win64";
#elif defined(_WIN32)
  PlatformOSName = "Windows 32-bit";
  PlatformBits = "Win32";
#elif defined(__aarch64__)
  PlatformOSName = "Raspberry Pi (Linux on ARM)";
  PlatformBits = "RPI";
#else
  PlatformOSName = "Linux";
  PlatformBits = "64Bit";
#endif
}

std::string CompiledForText() {
  return "Compiled for " + PlatformOSName + " (" + PlatformBits + ")";
}

}  // namespace vexil
