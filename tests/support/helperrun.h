// Runs a helper program of tests/helpers (built beside the test programs) as separate processes,
// for tests of several nodes at once. The helper takes the data directory and one argument:
// "probe" writes <dir>probe and ends; a number k writes <dir>ready.<k>, waits for <dir>go, then
// does its work. Real time passes here.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace vexil {

// The helper's side, for its main(): reads "<dir> probe" or "<dir> <k>", answers the probe, or
// says it is ready and waits for the start. Gives -1 when the helper is to do its work, with dir
// (and its trailing separator) and k set; otherwise the exit code to end with.
inline int HelperStart(int argc, char** argv, std::string& dir, int& k) {
  if (argc != 3) return 2;
  dir = std::string(argv[1]) + PathSeparator();
  const std::string arg = argv[2];
  if (arg == "probe") return ReplaceFile(dir + "probe", "probe") ? 0 : 3;
  k = std::stoi(arg);
  if (!ReplaceFile(dir + "ready." + arg, arg)) return 3;
  // Longer than the test waits for the slowest of the others to come up (300 s in all).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(360);
  while (!FileExists(dir + "go")) {
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

class THelperRun {
public:
  // dir is the data directory with its trailing separator.
  THelperRun(const std::string& helper, const std::string& dir);
  const std::string& Path() const { return path_; }
  // The helper's exit code for one run with these arguments after the directory.
  int Run(const std::string& args) const;
  // Empty when helpers start here, and in good time; otherwise why not (a foreign-architecture
  // build under an emulator that does not follow child processes, or a doubly emulated one
  // where each start takes many seconds).
  std::string CannotRun() const;
  // Starts processes k = 0..n-1 with args(k), a few at a time as they come up (emulated builds
  // fail to start many at once), then releases them all at the same moment with <dir>go and
  // waits for them; their exit codes. A start that stands without saying it is ready is made
  // again; a helper still running long after the go is stopped, reported, and given
  // HelperNeverEnded.
  std::vector<int> Race(int n, const std::function<std::string(int)>& args) const;
  // Race with the arguments k alone; gives the number that failed.
  int RunTogether(int count) const;

private:
  std::string path_;
  std::string dir_;
};

}  // namespace vexil
