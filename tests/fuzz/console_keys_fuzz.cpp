// The Linux console's key decoder over any stream a terminal may send, cut anywhere by looks
// that find nothing yet and by pauses past its 50 ms time-out (see key_decoder_check.h).
#include <cstdint>

#include "key_decoder_check.h"
#include "platform/keydecode.h"

using TConsoleKeys = vexil::TSequenceKeys<vexil::ConsoleKeyStep, vexil::ConsoleEscTimeoutMs - 1,
                                          vexil::ConsoleEscTimeoutMs, vexil::MaxKeyParams>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::CheckKeyDecoder<TConsoleKeys>(data, size);
  return 0;
}
