/*
 * Makes a fresh directory under the system temp path, named by process id and a counter, and
 * removes it with its contents on destruction.
 */
#include "support/tempdir.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace vexil {

TTempDir::TTempDir() {
  static std::atomic<int> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path dir =
        base / ("vexil-test-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // A name that already exists fails here, so the loop takes the next counter value; e.g.
    // process 412 on its third directory tries vexil-test-412-2.
    if (std::filesystem::create_directory(dir, ec)) {
      dir_ = dir.string();
      dir_ += std::filesystem::path::preferred_separator == L'\\' ? '\\' : '/';
      return;
    }
  }
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace vexil
