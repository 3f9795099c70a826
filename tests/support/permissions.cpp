/*
 * On Linux, TPermissionsHold drops three file-permission override capabilities from the calling
 * thread's effective set and ORs them back from the permitted set when it ends. TReadOnlyFile and
 * TReadOnlyScope each keep such a hold as a member, so the overrides stay dropped from their
 * construction until after their destructors have put the write modes back. Elsewhere the hold
 * does nothing and stays Ok.
 */
#include "support/permissions.h"

#include <sys/stat.h>

#include <vector>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vexil {

#ifdef __linux__
namespace {

// Capabilities are per thread; the raw calls need no library beyond the system's headers.
bool GetCaps(__user_cap_data_struct (&data)[2]) {
  // Version 3 fills two data structs; the three overrides are all below 32 and so lie in data[0].
  // Pid 0 names the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

constexpr unsigned Overrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

}  // namespace

TPermissionsHold::TPermissionsHold() {
  __user_cap_data_struct data[2]{};
  // When the capabilities cannot be read, the hold counts as Ok only for a process that is not
  // effectively root.
  if (!GetCaps(data)) {
    ok_ = geteuid() != 0;
    return;
  }
  // With none of the overrides in effect there is nothing to drop: Ok stays true and nothing is
  // put back.
  if ((data[0].effective & Overrides) == 0) return;
  data[0].effective &= ~Overrides;
  ok_ = SetCaps(data);
  restore_ = ok_;
}

TPermissionsHold::~TPermissionsHold() {
  if (!restore_) return;
  __user_cap_data_struct data[2]{};
  if (GetCaps(data)) {
    // Only overrides still in the permitted set come back.
    data[0].effective |= data[0].permitted & Overrides;
    SetCaps(data);
  }
}
#else
TPermissionsHold::TPermissionsHold() = default;
TPermissionsHold::~TPermissionsHold() = default;
#endif

TReadOnlyFile::TReadOnlyFile(const std::string& path, bool noAccess) : path_(path) {
  // Mode 0 for noAccess, otherwise owner read only; Ok also needs the hold to be Ok.
  ok_ = hold_.Ok() && chmod(path.c_str(), noAccess ? 0 : S_IRUSR) == 0;
#ifdef _WIN32
  // Share mode 0 refuses every other open while the handle lives; FILE_SHARE_READ allows only
  // opens for reading.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, noAccess ? 0 : FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    ok_ = false;
  else
    handle_ = intptr_t(h);
#endif
}

TReadOnlyFile::~TReadOnlyFile() {
#ifdef _WIN32
  if (handle_ != -1) CloseHandle(HANDLE(handle_));
#endif
  // The file ends with owner read and write, whatever mode it had before.
  chmod(path_.c_str(), S_IRUSR | S_IWUSR);
}

#ifndef _WIN32
namespace {

void SetModes(const std::string& dir, mode_t dirMode, mode_t fileMode) {
  std::vector<std::string> names;
  ListDir(dir, names);
  for (const std::string& name : names) chmod((dir + name).c_str(), fileMode);
  chmod(dir.c_str(), dirMode);
}

}  // namespace

TReadOnlyScope::TReadOnlyScope(const std::string& dir) : dir_(dir) {
  // The modes are changed before Ok is known, and the destructor gives them back either way.
  SetModes(dir_, 0555, 0444);
  ok_ = hold_.Ok();
}

TReadOnlyScope::~TReadOnlyScope() { SetModes(dir_, 0755, 0644); }
#endif

}  // namespace vexil
