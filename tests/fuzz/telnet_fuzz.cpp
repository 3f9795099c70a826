// Any block a caller's client may send goes through the telnet filter without a crash or a
// hang, and the filter only ever removes bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/sock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string block(reinterpret_cast<const char*>(data), size);
  vexil::SockInBuf = block;
  vexil::TelnetFilter();
  if (vexil::SockInBuf.size() > block.size()) std::abort();
  // Without an IAC there is no command: everything is data.
  if (block.find('\xFF') == std::string::npos && vexil::SockInBuf != block) std::abort();
  vexil::SockInBuf.clear();
  return 0;
}
