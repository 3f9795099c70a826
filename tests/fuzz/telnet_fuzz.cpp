// Any stream a caller's client may send goes through the telnet filter without a crash or a
// hang, the filter only ever removes bytes, and where the stream is cut between receives
// changes nothing. The first byte picks the cut.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/sock.h"

namespace {

std::string Filtered(const std::string& block) {
  vexil::SockInBuf = block;
  vexil::TelnetFilter();
  return vexil::SockInBuf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (stream.size() + 1);

  vexil::InitSock();  // each input is a new connection
  const std::string whole = Filtered(stream);
  if (whole.size() > stream.size()) std::abort();
  // Without an IAC there is no command: everything is data.
  if (stream.find('\xFF') == std::string::npos && whole != stream) std::abort();

  vexil::InitSock();
  const std::string parts = Filtered(stream.substr(0, cut)) + Filtered(stream.substr(cut));
  if (parts != whole) std::abort();
  vexil::SockInBuf.clear();
  return 0;
}
