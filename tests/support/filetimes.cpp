/*
 * Turns the installed clock's time into UTC milliseconds since 1970 and sets entries' modification
 * times. Windows goes through a backup-semantics handle; other systems use std::filesystem. On
 * Windows a probe directory also tests whether creation times survive a set modification time.
 */
#include "support/filetimes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <filesystem>
#include <system_error>
#endif

#include "platform/clock.h"

namespace vexil {

int64_t ClockUtcMs() {
  constexpr int64_t Day1970 = 25569;  // 1970-01-01 counted from 1899-12-30
  // The clock's UTC offset is taken off to reach UTC. An offset of 3600 seconds takes off
  // 3,600,000 ms.
  return NowMs() - int64_t(Clock().UtcOffsetSeconds()) * 1000 - Day1970 * MsPerDay;
}

#ifdef _WIN32
bool SetModifiedUtcMs(const std::string& path, int64_t utcMs) {
  // The standard library's last_write_time opens the entry as a file, which Windows refuses for
  // a directory; a handle opened for backup reaches both.
  const HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // 100 ns steps since 1601-01-01; 1970-01-01 is 11644473600 seconds later.
  const uint64_t ticks = uint64_t(utcMs + int64_t(11644473600) * 1000) * 10000;
  FILETIME when;
  when.dwLowDateTime = DWORD(ticks & 0xFFFFFFFF);
  when.dwHighDateTime = DWORD(ticks >> 32);
  const bool set = SetFileTime(h, nullptr, nullptr, &when) != 0;
  CloseHandle(h);
  return set;
}

bool CreationTimesKept(const std::string& dir) {
  const std::string probe = dir + "created.probe";
  // When the probe cannot be created, nothing is tested and the answer is true.
  if (!CreateDirectoryA(probe.c_str(), nullptr)) return true;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The creation time counts as kept when the set or the read fails, or when the two times still
  // differ after the set.
  const bool kept = !SetModifiedUtcMs(probe, 1700000000000) ||
                    !GetFileAttributesExA(probe.c_str(), GetFileExInfoStandard, &data) ||
                    CompareFileTime(&data.ftCreationTime, &data.ftLastWriteTime) != 0;
  RemoveDirectoryA(probe.c_str());
  return kept;
}
#else
bool SetModifiedUtcMs(const std::string& path, int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> when{milliseconds(utcMs)};
  std::error_code ec;
  // The error_code form reports failure in ec instead of throwing; from_sys moves the time onto
  // the file clock, then it is cast to that clock's duration.
  std::filesystem::last_write_time(
      path, time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(when)),
      ec);
  return !ec;
}

// Always true here.
bool CreationTimesKept(const std::string&) { return true; }
#endif

}  // namespace vexil
