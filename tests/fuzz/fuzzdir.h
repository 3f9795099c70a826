// A data directory for fuzz targets that write files: made at the first input (in memory where
// there is a memory file system) and removed with everything in it when the fuzzer ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace vexil {

// The directory, with its trailing separator; `name` tells the targets' directories apart.
inline const std::string& FuzzDir(const char* name) {
  // Never freed, so that the removal at exit can still name it.
  static const std::string* dir = nullptr;
  if (dir == nullptr) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const auto path =
        base / ("vexil-" + std::string(name) + "-fuzz-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(path);
    dir = new std::string((path / "").string());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
  }
  return *dir;
}

}  // namespace vexil
