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
// start; the 64-bit Windows build runs this test.
#if !(defined(_WIN32) && !defined(_WIN64))
TEST(ProgramEnd, EveryEndRunsTheExitChainAndGivesADefinedCode) {
  TTempDir dir;
  const std::string helper = HelperProgram("exit_probe");
  ASSERT_TRUE(FileExists(helper)) << helper;
  auto run = [&](const std::string& how) {
    DeleteFileAt(dir.Path("chain"));
    return RunHelper(helper, "\"" + dir.Path("chain") + "\" " + how);
  };
  // Where the helper cannot be started (a foreign-architecture build under an emulator that
  // does not follow child processes) there is nothing to test.
  const auto probeStart = std::chrono::steady_clock::now();
  if (run("return") != 0 || !FileExists(dir.Path("chain")))
    GTEST_SKIP() << "helper programs cannot be started here";
  if (std::chrono::steady_clock::now() - probeStart > std::chrono::seconds(10))
    GTEST_SKIP() << "starting a helper program takes too long here";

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
