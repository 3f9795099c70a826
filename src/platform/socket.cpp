#include "platform/socket.h"

#include "platform/clock.h"

namespace vexil {

int32_t SocketWait(TSocket s, TSocketEvent event, int32_t ms) {
  int32_t result = 0;
  WaitForInput(ms, [&](int32_t wait) {
    result = SocketSelect(s, event, wait);
    return result != 0;
  });
  return result;
}

}  // namespace vexil
