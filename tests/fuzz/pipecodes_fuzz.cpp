// Pipe colour codes over arbitrary text: no crash, and text without a "|" passes unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/strutil.h"

using namespace vexil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string out = PipeCodesToAnsi(text);
  if (text.find('|') == std::string::npos && out != text) std::abort();
  // Every code is at most three bytes that become at most three short sequences.
  if (out.size() > text.size() * 8 + 8) std::abort();
  return 0;
}
