/*
 * On Windows, reads a file's sparse attribute and finds out whether the system shows it at all by
 * marking a probe file and reading the mark back; elsewhere both answers are false.
 */
#include "support/sparsemark.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace vexil {

#ifdef _WIN32
bool SparseMarksShown(const std::string& dir) {
  const std::string probe = dir + "sparse.probe";
  const HANDLE h = CreateFileA(probe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  // The handle is closed before the attribute is read, and a failed marking yields false without a
  // read.
  const bool marked = DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
  CloseHandle(h);
  const bool shown = marked && MarkedSparse(probe);
  DeleteFileA(probe.c_str());
  return shown;
}

bool MarkedSparse(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
}
#else
bool SparseMarksShown(const std::string&) { return false; }
bool MarkedSparse(const std::string&) { return false; }
#endif

}  // namespace vexil
