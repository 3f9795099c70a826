// A private directory for a fuzz target's files: made at the first input, removed with everything
// in it when the fuzzer ends, so runs leave nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace vexil {

// The directory's path with its trailing separator. Never freed, so that the removal at exit can
// still name it.
inline const std::string& FuzzDir(const char* target) {
  static const std::string* dir = [target] {
    // Inputs are written many times each; in memory where there is a memory file system.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const auto path =
        base / ("vexil-" + std::string(target) + "-fuzz-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(path);
    auto* made = new std::string((path / "").string());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return made;
  }();
  return *dir;
}

}  // namespace vexil
