// Which of the builds this is, as a code. The door kit's tgtplat names the build for the screens;
// the engine turns the code into the platform name of the version text.
#pragma once

#include <cstdint>

namespace vexil {

enum TTargetPlatform : int32_t {
  tpUnknown = 0,
  tpWin32 = 1,
  tpWin64 = 2,
  tpLinux = 3,
  tpRPi = 4,
  tpMSDOS = 5
};

// This build's code from the start of the program on; tests may change it.
extern TTargetPlatform TargetPlatform;

// Start-up: TargetPlatform back to this build's code.
void InitTarget();

// Constant predicates of the build. The Windows builds answer IsWindowsBuild only.
#if defined(_WIN32)
constexpr bool IsWindowsBuild() { return true; }
constexpr bool IsLinuxBuild() { return false; }
constexpr bool IsRPiBuild() { return false; }
#elif defined(__aarch64__)
constexpr bool IsWindowsBuild() { return false; }
constexpr bool IsLinuxBuild() { return true; }
constexpr bool IsRPiBuild() { return true; }
#else
constexpr bool IsWindowsBuild() { return false; }
constexpr bool IsLinuxBuild() { return true; }
constexpr bool IsRPiBuild() { return false; }
#endif
constexpr bool IsMSDOSBuild() { return false; }

}  // namespace vexil
