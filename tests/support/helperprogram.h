// Helper programs that tests start as separate processes (tests/helpers): found beside the test
// program, run through the system's shell, their exit code given back. A helper that does not
// end in its time is stopped and reported, so that a run stands still nowhere (on Windows a
// start the shell could not make is tried again).
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// The helper program of that name beside the running test program.
std::string HelperProgram(const std::string& name);

// The shell's command that runs the program with the arguments (already quoted as needed), through
// the test run's emulator when it names one: a cross build's tests run under a user-mode
// emulator, which a shell outside it does not bring along.
std::string HelperCommand(const std::string& program, const std::string& args);

// The exit code given for a helper that was stopped because it did not end in its time.
constexpr int HelperNeverEnded = -2;
// What a helper may take by default: far more than any takes, even emulated on a loaded machine.
constexpr int32_t HelperEndSeconds = 300;

// True for an exit code that says the shell could not start the program at all (which a start
// again may mend), never for one of the helper's own.
bool HelperNotStarted(int code);

// Runs the program with the arguments (already quoted as needed) and gives its exit code; -1
// when it did not end by itself, HelperNeverEnded when it was still running after endSeconds
// (then it is stopped and the command is named on the error output).
int RunHelper(const std::string& program, const std::string& args,
              int32_t endSeconds = HelperEndSeconds);

// One helper process, started through the shell, that the test waits for with a bound. Stopped
// when it goes out of scope still running.
class THelperProcess {
public:
  // input and output (Linux builds): descriptors the helper gets as its standard input and
  // output; -1 leaves it the test's own.
  THelperProcess(const std::string& program, const std::string& args, int input = -1,
                 int output = -1);
  ~THelperProcess();
  THelperProcess(const THelperProcess&) = delete;
  THelperProcess& operator=(const THelperProcess&) = delete;

  // False when the shell could not be started at all.
  bool Started() const { return handle_ != -1; }
  // True once it has ended (at once when it never started), waiting at most ms for that.
  bool Ended(int32_t ms = 0);
  // Its exit code once ended (128 and the signal's number when a signal ended it): -1 when it
  // was stopped or never started.
  int Code() const { return code_; }
  // Stops it (the shell and what it started) and waits for that; Code() is then -1.
  void Stop();
  const std::string& Command() const { return command_; }

private:
  std::string command_;
  intptr_t handle_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

}  // namespace vexil
