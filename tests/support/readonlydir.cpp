/*
 * Takes the write bits off a directory and its files, and a process that is effectively root also
 * switches its effective group and user to Nobody. The destructor switches back to root before it
 * gives the modes back.
 */
#include "support/readonlydir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files.h"
#endif

namespace vexil {

#ifndef _WIN32

namespace {

// The usual "nobody": an identity that owns nothing of the test's.
constexpr uid_t Nobody = 65534;

void SetModes(const std::string& dir, mode_t dirMode, mode_t fileMode) {
  std::vector<std::string> names;
  ListDir(dir, names);
  for (const std::string& name : names) chmod((dir + name).c_str(), fileMode);
  chmod(dir.c_str(), dirMode);
}

}  // namespace

TReadOnlyScope::TReadOnlyScope(const std::string& dir) : dir_(dir) {
  SetModes(dir_, 0555, 0444);
  if (geteuid() == 0) {
    // The group goes first, because once the user id is no longer 0, setegid would be refused; on
    // any failure the group goes back to 0 and Ok stays false.
    switched_ = setegid(Nobody) == 0 && seteuid(Nobody) == 0;
    if (!switched_) {
      setegid(0);
      return;
    }
  }
  ok_ = true;
}

TReadOnlyScope::~TReadOnlyScope() {
  if (switched_) {
    // If root cannot be regained, the modes stay read-only.
    if (seteuid(0) != 0 || setegid(0) != 0) return;
  }
  SetModes(dir_, 0755, 0644);
}

#else

TReadOnlyScope::TReadOnlyScope(const std::string& dir) : dir_(dir) {}
TReadOnlyScope::~TReadOnlyScope() = default;

#endif

}  // namespace vexil
