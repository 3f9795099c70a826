// The program's ends as a separate process sees them: every one runs the exit chain and gives a
// defined exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "support/helperprogram.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// Our 32-bit Windows test runs go through two emulators, where a child process takes minutes to
// start; the 64-bit Windows build runs these tests.
#if !(defined(_WIN32) && !defined(_WIN64))
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Empty when helper programs start here, and in good time; otherwise why not (a
// foreign-architecture build under an emulator that does not follow child processes).
std::string HelpersCannotRun(const TTempDir& dir) {
  const std::string helper = HelperProgram("exit_probe");
  if (!FileExists(helper)) return "no helper program " + helper;
  const auto probeStart = std::chrono::steady_clock::now();
  if (RunHelper(helper, Quoted(dir.Path("probe")) + " return") != 0 ||
      !FileExists(dir.Path("probe")))
    return "helper programs cannot be started here";
  if (std::chrono::steady_clock::now() - probeStart > std::chrono::seconds(10))
    return "starting a helper program takes too long here";
  return {};
}

TEST(ProgramEnd, EveryEndRunsTheExitChainAndGivesADefinedCode) {
  TTempDir dir;
  if (const std::string why = HelpersCannotRun(dir); !why.empty()) GTEST_SKIP() << why;
  const std::string helper = HelperProgram("exit_probe");
  auto run = [&](const std::string& how) {
    DeleteFileAt(dir.Path("chain"));
    return RunHelper(helper, Quoted(dir.Path("chain")) + " " + how);
  };

  const struct {
    const char* how;
    int code;
  } cases[] = {
      {"return", 0},
      {"halt", 3},
      {"throw", FaultExitCode},
      {"terminate", FaultExitCode},
      {"noexcept", FaultExitCode},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.how), c.code) << c.how;
    std::string text;
    EXPECT_TRUE(ReadWholeFile(dir.Path("chain"), text)) << c.how;
    EXPECT_EQ(text, "exit chain ran") << c.how;
  }
}

// What runs at exit was registered before the objects it reaches were first used, so those are
// destroyed first unless they never are: a read of a destroyed clock ended such a program with
// "pure virtual method called" (exit code 134) and the output still buffered lost.
TEST(ProgramEnd, WhatRunsAtExitStillFindsTheClock) {
  TTempDir dir;
  if (const std::string why = HelpersCannotRun(dir); !why.empty()) GTEST_SKIP() << why;
  const std::string helper = HelperProgram("exit_order_probe");
  ASSERT_TRUE(FileExists(helper)) << helper;
  std::string text;

  EXPECT_EQ(RunHelper(helper, "clock " + Quoted(dir.Path("clock"))), 0);
  EXPECT_TRUE(ReadWholeFile(dir.Path("clock"), text));
  EXPECT_EQ(text, "the clock read at exit");

#ifndef _WIN32
  // The terminal's restore at exit sends what the console still holds, through the clock's
  // bounded wait for room.
  EXPECT_EQ(RunHelper(helper, "console > " + Quoted(dir.Path("console"))), 0);
  text.clear();
  EXPECT_TRUE(ReadWholeFile(dir.Path("console"), text));
  EXPECT_NE(text.find("the last words"), std::string::npos) << text;
#endif
}
#endif

TEST(ProgramEnd, AFailingExitProcedureKeepsTheRestRunning) {
  ClearExitProcs();
  std::string order;
  AddExitProc([&] { order += "a"; });
  AddExitProc([] { throw std::runtime_error("failed"); });
  AddExitProc([&] { order += "c"; });
  RunExitProcs();
  EXPECT_EQ(order, "ca");
}

}  // namespace
}  // namespace vexil
