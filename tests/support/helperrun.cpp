#include "support/helperrun.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/helperprogram.h"

namespace vexil {

THelperRun::THelperRun(const std::string& helper, const std::string& dir)
    : path_(HelperProgram(helper)), dir_(dir) {}

int THelperRun::Run(const std::string& args) const {
  // Without its trailing separator: a backslash before the closing quote would escape it.
  return RunHelper(path_, "\"" + dir_.substr(0, dir_.size() - 1) + "\" " + args);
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

int THelperRun::RunTogether(int count) const {
  constexpr int batch = 4;
  std::vector<std::atomic<int>> running(static_cast<size_t>(count));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (int k = 0; k < count; ++k) {
    running[size_t(k)] = 1;
    threads.emplace_back([&, k] {
      if (Run(std::to_string(k)) != 0) ++failures;
      running[size_t(k)] = 0;
    });
    if ((k + 1) % batch != 0 && k + 1 != count) continue;
    for (int j = k / batch * batch; j <= k; ++j)
      while (running[size_t(j)] && !FileExists(dir_ + "ready." + std::to_string(j)) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ReplaceFile(dir_ + "go", "go")) ++failures;
  for (auto& t : threads) t.join();
  return failures.load();
}

}  // namespace vexil
