/*
 * Checks that each build reports its own target platform once InitTgtPlat has set the global
 * TargetPlatform, along with the matching text and the Windows, Linux and Raspberry Pi predicates.
 */
#include "door/tgtplat.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

TEST(TgtPlat, EachBuildReportsItsOwnPlatform) {
  InitTgtPlat();
#if defined(_WIN64)
  // _WIN64 is tested first because 64-bit Windows compilers also define _WIN32.
  EXPECT_EQ(TargetPlatform, tpWin64);
  EXPECT_EQ(CompiledForText(), "Compiled for Windows 64-bit (Win64)");
  EXPECT_TRUE(IsWindowsBuild());
  EXPECT_FALSE(IsLinuxBuild());
  EXPECT_EQ(sizeof(void*), 8u);
#elif defined(_WIN32)
  EXPECT_EQ(TargetPlatform, tpWin32);
  EXPECT_EQ(CompiledForText(), "Compiled for Windows 32-bit (Win32)");
  EXPECT_TRUE(IsWindowsBuild());
  EXPECT_FALSE(IsLinuxBuild());
  EXPECT_EQ(sizeof(void*), 4u);
#elif defined(__aarch64__)
  // Any ARM64 build counts as the Raspberry Pi target, and every other non-Windows build is
  // expected to be 64-bit Linux.
  EXPECT_EQ(TargetPlatform, tpRPi);
  EXPECT_EQ(CompiledForText(), "Compiled for Raspberry Pi (Linux on ARM) (RPI)");
  EXPECT_FALSE(IsWindowsBuild());
  EXPECT_TRUE(IsLinuxBuild());
  EXPECT_TRUE(IsRPiBuild());
#else
  EXPECT_EQ(TargetPlatform, tpLinux);
  EXPECT_EQ(CompiledForText(), "Compiled for Linux (64Bit)");
  EXPECT_FALSE(IsWindowsBuild());
  EXPECT_TRUE(IsLinuxBuild());
  EXPECT_FALSE(IsRPiBuild());
#endif
  EXPECT_FALSE(IsMSDOSBuild());
}

}  // namespace
}  // namespace vexil
