#include "support/helperrun.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace vexil {

namespace {

#ifdef _WIN32
constexpr const char* ExeSuffix = ".exe";
constexpr bool WindowsBuild = true;
#else
constexpr const char* ExeSuffix = "";
constexpr bool WindowsBuild = false;
#endif

}  // namespace

THelperRun::THelperRun(const std::string& helper, const std::string& dir) : dir_(dir) {
  const std::string self = ProgramPath();
  path_ = self.substr(0, self.find_last_of("/\\") + 1) + helper + ExeSuffix;
}

int THelperRun::Run(const std::string& args) const {
  // Without its trailing separator: a backslash before the closing quote would escape it.
  const std::string dirArg = dir_.substr(0, dir_.size() - 1);
  std::string command = "\"" + path_ + "\" \"" + dirArg + "\" " + args;
  // cmd.exe drops the outer quotes of a command that starts with one.
  if (WindowsBuild) command = "\"" + command + "\"";
  return std::system(command.c_str());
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
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (int k = 0; k < count; ++k) {
    threads.emplace_back([&, k] {
      if (Run(std::to_string(k)) != 0) ++failures;
    });
    while (!FileExists(dir_ + "ready." + std::to_string(k)) && failures.load() == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ReplaceFile(dir_ + "go", "go")) ++failures;
  for (auto& t : threads) t.join();
  return failures.load();
}

}  // namespace vexil
