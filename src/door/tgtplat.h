// The build's identity: which of the four builds this is, as a code and two texts.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// A fixed underlying type: a code from outside the list (a newer build's, or a damaged value)
// is then a well-defined value that names no platform.
enum TTargetPlatform : uint8_t {
  tpUnknown = 0, tpWin32 = 1, tpWin64 = 2, tpLinux = 3, tpRPi = 4, tpMSDOS = 5
};

extern TTargetPlatform TargetPlatform;
extern std::string PlatformOSName;
extern std::string PlatformBits;

// Sets the three values of this build; runs with the other modules' start-ups.
void InitTgtPlat();

std::string CompiledForText();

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
