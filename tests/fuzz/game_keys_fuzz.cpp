// The game's remote key decoder over any stream a caller may send, cut anywhere by looks that
// find nothing yet and by pauses past its 150 ms time-out (see key_decoder_check.h).
#include <cstdint>

#include "door/gamescreen.h"
#include "key_decoder_check.h"

// A lone ESC is the ESC key only above 150 ms; 16 parameter bytes is the decoder's own limit.
using TGameKeys = vexil::TSequenceKeys<vexil::RemoteKeyStep, 150, 151, 16>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::CheckKeyDecoder<TGameKeys>(data, size);
  return 0;
}
