// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace vexil {

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  // The directory, with a trailing separator.
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + name; }

private:
  std::string dir_;
};

}  // namespace vexil
