#include "support/filetimes.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"

namespace vexil {

int64_t ClockUtcMs() {
  constexpr int64_t Day1970 = 25569;  // 1970-01-01 counted from 1899-12-30
  return NowMs() - int64_t(Clock().UtcOffsetSeconds()) * 1000 - Day1970 * MsPerDay;
}

bool SetModifiedUtcMs(const std::string& path, int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> when{milliseconds(utcMs)};
  std::error_code ec;
  std::filesystem::last_write_time(
      path, time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(when)),
      ec);
  return !ec;
}

}  // namespace vexil
