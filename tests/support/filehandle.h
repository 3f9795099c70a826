// An open file and its handle number, as a BBS might wrongly hand one over for the caller's
// socket: something that is open but no socket at all.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class TOpenFileHandle {
public:
  // Creates the file at path (or opens it) for reading and writing.
  explicit TOpenFileHandle(const std::string& path);
  ~TOpenFileHandle();
  TOpenFileHandle(const TOpenFileHandle&) = delete;
  TOpenFileHandle& operator=(const TOpenFileHandle&) = delete;

  bool Ok() const { return handle_ != -1; }
  // The handle as the number a command line would carry.
  int32_t Number() const { return int32_t(handle_); }

private:
  intptr_t handle_ = -1;
};

}  // namespace vexil
