// The data directory of a fuzz target: made at the first input, in memory where there is a
// memory file system, and removed when the fuzzer ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace vexil {

// tag names the target in the directory's name. Never freed, so that the removal at exit can
// still name it.
inline const std::string& FuzzDir(const char* tag) {
  static const std::string* dir = [tag] {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const auto path = base / ("vexil-" + std::string(tag) + "-fuzz-" + std::to_string(ProcessId()));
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
