// A listening TCP socket on 127.0.0.1 for tests of the program's own client connections.
#pragma once

#include <cstdint>

namespace vexil {

// A loopback port that nothing listens on at this moment.
uint16_t FreeLoopbackPort();

class TLoopbackListener {
public:
  // backlog 0 keeps the queue of connections not yet accepted as short as the system allows.
  explicit TLoopbackListener(int32_t backlog = 8);
  ~TLoopbackListener();
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;

  bool Ok() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  // Takes the next connection; its handle, which the caller closes, or -1.
  intptr_t Accept();
  static void CloseHandle(intptr_t handle);

private:
  intptr_t socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vexil
