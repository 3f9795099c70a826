#include "support/helperprogram.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "platform/files.h"

namespace vexil {

std::string HelperProgram(const std::string& name) {
  const std::string self = ProgramPath();
#ifdef _WIN32
  const std::string exe = ".exe";
#else
  const std::string exe;
#endif
  return self.substr(0, self.find_last_of("/\\") + 1) + name + exe;
}

int RunHelper(const std::string& program, const std::string& args) {
  std::string command = "\"" + program + "\" " + args;
  // A cross build's tests run under a user-mode emulator, which a shell outside it does not
  // bring along: the test run names it.
  if (const char* emulator = std::getenv("VEXIL_TEST_EMULATOR"); emulator && *emulator)
    command = std::string(emulator) + " " + command;
#ifdef _WIN32
  // cmd.exe drops the outer quotes of a command that starts with one.
  const std::string line = "\"" + command + "\"";
  // 9009 is cmd.exe's word for a program it could not start, and -1 the shell itself not
  // starting: either way the helper never ran. Wine on a loaded machine now and then fails a
  // start that succeeds when tried again; the helpers never end with 9009 themselves.
  constexpr int kNotStarted = 9009;
  int code = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    code = std::system(line.c_str());
    if (code != kNotStarted && code != -1) break;
  }
  return code;
#else
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace vexil
