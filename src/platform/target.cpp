/*
 * Sets TargetPlatform from the build macros, both statically and at start-up.
 */
#include "platform/target.h"

namespace vexil {

namespace {

// _WIN64 is tested first, since Win64 builds also define _WIN32.
constexpr TTargetPlatform ThisBuild() {
#if defined(_WIN64)
  return tpWin64;
#elif defined(_WIN32)
  return tpWin32;
#elif defined(__aarch64__)
  return tpRPi;
#else
  return tpLinux;
#endif
}

}  // namespace

TTargetPlatform TargetPlatform = ThisBuild();

void InitTarget() { TargetPlatform = ThisBuild(); }

}  // namespace vexil
