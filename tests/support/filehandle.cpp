/*
 * The file is opened or created for reading and writing when the object is built and closed when
 * it is destroyed. handle_ stays -1 when the open fails, which Ok reports and the destructor
 * skips.
 */
#include "support/filehandle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexil {

TOpenFileHandle::TOpenFileHandle(const std::string& path) {
#ifdef _WIN32
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  // An invalid handle is never stored, leaving -1 in place.
  if (h != INVALID_HANDLE_VALUE) handle_ = intptr_t(h);
#else
  handle_ = open(path.c_str(), O_RDWR | O_CREAT, 0600);
#endif
}

TOpenFileHandle::~TOpenFileHandle() {
  if (handle_ == -1) return;
#ifdef _WIN32
  CloseHandle(HANDLE(handle_));
#else
  close(int(handle_));
#endif
}

}  // namespace vexil
