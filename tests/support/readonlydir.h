// A data directory this process may read but not write, as a BBS installed read-only (or owned
// by another user) gives the door. Linux only: the directory and its files lose their write bits,
// and a process running as root (which no permission bit stops) takes an ordinary user's
// identity for as long as the scope lasts.
#pragma once

#include <string>

namespace vexil {

class TReadOnlyScope {
public:
  // dir with a trailing separator; it must hold only files.
  explicit TReadOnlyScope(const std::string& dir);
  ~TReadOnlyScope();
  TReadOnlyScope(const TReadOnlyScope&) = delete;
  TReadOnlyScope& operator=(const TReadOnlyScope&) = delete;

  // False where writing cannot be taken away here (Windows, or no ordinary user to become):
  // the test then skips.
  bool Ok() const { return ok_; }

private:
  std::string dir_;
  bool ok_ = false;
  bool switched_ = false;
};

}  // namespace vexil
