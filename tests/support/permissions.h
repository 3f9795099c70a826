// File permissions that hold for the test even when it runs as root (as CI does): root reads
// and writes whatever it likes, so a case about a file or directory the door may not use would
// pass without testing anything.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// While alive, the calling thread gives up root's power to pass over file permissions (it keeps
// being root otherwise, and gets that power back at the end). Nothing to give up for an ordinary
// user, nor on Windows, whose read-only attribute holds for everyone.
class TPermissionsHold {
public:
  TPermissionsHold();
  ~TPermissionsHold();
  TPermissionsHold(const TPermissionsHold&) = delete;
  TPermissionsHold& operator=(const TPermissionsHold&) = delete;

  // False when this thread still passes over permissions: the case cannot be made here and is
  // to be reported skipped.
  bool Ok() const { return ok_; }

private:
  bool ok_ = true;
  bool restore_ = false;
};

// While alive, the file at path cannot be opened for writing: its mode is read-only, root's pass
// over that is given up (TPermissionsHold), and on Windows a handle shares it for reading only
// (wine run as root opens a read-only file for writing all the same). Its mode is given back at
// the end.
class TReadOnlyFile {
public:
  // noAccess: not even reading (no mode bits, and on Windows a handle that shares nothing).
  explicit TReadOnlyFile(const std::string& path, bool noAccess = false);
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  bool Ok() const { return ok_; }

private:
  std::string path_;
  TPermissionsHold hold_;
  bool ok_ = false;
#ifdef _WIN32
  intptr_t handle_ = -1;  // the handle that shares the file for reading only
#endif
};

#ifndef _WIN32
// (Linux: a Windows install is made read-only by its access lists.)
// While alive, a data directory this thread may read but not write, as a BBS installed read-only
// (or owned by another user) gives the door: the directory and its files lose their write bits,
// and root's pass over them is given up (TPermissionsHold). The modes come back at the end.
class TReadOnlyScope {
public:
  // dir with a trailing separator; it must hold only files.
  explicit TReadOnlyScope(const std::string& dir);
  ~TReadOnlyScope();
  TReadOnlyScope(const TReadOnlyScope&) = delete;
  TReadOnlyScope& operator=(const TReadOnlyScope&) = delete;

  // False where writing cannot be taken away here: the test then skips.
  bool Ok() const { return ok_; }

private:
  std::string dir_;
  TPermissionsHold hold_;
  bool ok_ = false;
};
#endif

}  // namespace vexil
