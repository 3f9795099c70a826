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

// ---- Client connections of the program's own (the league exchange) ----

namespace vexil {

// An IPv4 address in host byte order as four decimal numbers joined by points.
std::string DottedIPv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

}  // namespace vexil
