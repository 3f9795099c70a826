// A helper program (tests/helpers) that the test talks to while it runs: lines to its standard
// input, lines back from its standard output. For helpers that wait on the test's word at each
// step. Linux builds only: elsewhere it never starts, and the tests that need it skip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/helperprogram.h"

namespace vexil {

class TPipedHelper {
public:
  // Starts the program (through the test run's emulator, when it names one) with the arguments.
  TPipedHelper(const std::string& program, const std::string& args);
  ~TPipedHelper();
  TPipedHelper(const TPipedHelper&) = delete;
  TPipedHelper& operator=(const TPipedHelper&) = delete;

  bool Started() const { return process_ && process_->Started(); }
  // False when the helper has stopped reading.
  bool Send(const std::string& line);
  // The next line it wrote, without its line end; false when none came within ms or it ended.
  bool ReadLine(std::string& line, int32_t ms);
  // Waits at most ms for it to end; its exit code, or -1 when it did not end so (or was killed).
  int Wait(int32_t ms);
  // Ends it at once and collects it, so that no process of its id is left behind.
  void Kill();

private:
  std::unique_ptr<THelperProcess> process_;
  int in_ = -1;   // its standard input
  int out_ = -1;  // its standard output
  std::string buffer_;
};

}  // namespace vexil
