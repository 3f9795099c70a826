#include "support/helperrun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/helperprogram.h"

namespace vexil {

namespace {

// The directory as a helper's first argument. Without its trailing separator: a backslash
// before the closing quote would escape it.
std::string DirArg(const std::string& dir) {
  return "\"" + dir.substr(0, dir.size() - 1) + "\"";
}

int32_t MsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return int32_t(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
}

}  // namespace

THelperRun::THelperRun(const std::string& helper, const std::string& dir)
    : path_(HelperProgram(helper)), dir_(dir) {}

int THelperRun::Run(const std::string& args) const {
  return RunHelper(path_, DirArg(dir_) + " " + args);
}

std::string THelperRun::CannotRun() const {
  if (!FileExists(path_)) return "no helper program at " + path_;
  const auto start = std::chrono::steady_clock::now();
  if (Run("probe") != 0 || !FileExists(dir_ + "probe"))
    return "helper programs cannot be started here";
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
    return "starting a helper program takes too long here";
  return "";
}

std::vector<int> THelperRun::Race(int n, const std::function<std::string(int)>& args) const {
  // A start takes a few seconds at most even emulated on a loaded machine (the suites skip
  // these tests where one takes ten); one that has not come up in a minute stands still (a
  // child of an emulator that never reached the helper) and is made again. All are up within
  // 300 s, or the race goes on without the rest: the helpers wait 360 s for the go.
  constexpr int batch = 4, startTries = 3;
  constexpr int32_t readyMs = 60000;
  const auto upBy = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  const auto start = [&](int k) {
    return std::make_unique<THelperProcess>(path_, DirArg(dir_) + " " + args(k));
  };
  const auto ready = [&](int k) { return FileExists(dir_ + "ready." + std::to_string(k)); };
  std::vector<std::unique_ptr<THelperProcess>> helpers(static_cast<size_t>(n));
  for (int first = 0; first < n; first += batch) {
    const int last = std::min(n, first + batch);
    for (int k = first; k < last; ++k) helpers[size_t(k)] = start(k);
    for (int k = first; k < last; ++k) {
      THelperProcess* helper = helpers[size_t(k)].get();
      for (int tries = 1;; ++tries) {
        const auto deadline =
            std::min(upBy, std::chrono::steady_clock::now() + std::chrono::milliseconds(readyMs));
        while (!ready(k) && !helper->Ended() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ready(k) || tries == startTries || std::chrono::steady_clock::now() >= upBy) break;
        // Ended without coming up: its own answer, unless the shell never started it.
        if (helper->Ended() && !HelperNotStarted(helper->Code())) break;
        if (!helper->Ended()) {
          helper->Stop();
          std::fprintf(stderr, "helper %d had not come up after %d s; started again: %s\n", k,
                       int(readyMs / 1000), helper->Command().c_str());
          std::fflush(stderr);
        }
        helpers[size_t(k)] = start(k);
        helper = helpers[size_t(k)].get();
      }
    }
  }
  std::vector<int> codes(static_cast<size_t>(n), -1);
  if (!ReplaceFile(dir_ + "go", "go")) {
    std::fprintf(stderr, "the go could not be written in %s\n", dir_.c_str());
    return codes;  // the helpers are stopped as they go out of scope
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(HelperEndSeconds);
  for (int k = 0; k < n; ++k) {
    THelperProcess& helper = *helpers[size_t(k)];
    if (helper.Ended(MsUntil(end))) {
      codes[size_t(k)] = helper.Code();
      continue;
    }
    helper.Stop();
    codes[size_t(k)] = HelperNeverEnded;
    std::fprintf(stderr, "helper %d still running %d s after the go was stopped: %s\n", k,
                 int(HelperEndSeconds), helper.Command().c_str());
    std::fflush(stderr);
  }
  return codes;
}

int THelperRun::RunTogether(int count) const {
  const std::vector<int> codes = Race(count, [](int k) { return std::to_string(k); });
  return int(std::count_if(codes.begin(), codes.end(), [](int code) { return code != 0; }));
}

}  // namespace vexil
