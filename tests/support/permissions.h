// File permissions that hold for the test even when it runs as root (as CI does): root reads
// and writes whatever it likes, so a case about a file or directory the door may not use would
// pass without testing anything.
#pragma once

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

}  // namespace vexil
