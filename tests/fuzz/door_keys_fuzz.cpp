// The door kit's key decoder (DoorReadKey's arrows) over any stream a caller may send, cut
// anywhere by looks that find nothing yet and by pauses past its half-second escape wait (see
// key_decoder_check.h).
#include <cstdint>
#include <tuple>
#include <vector>

#include "door/door.h"
#include "key_decoder_check.h"

namespace {

struct TDoorKeys {
  static constexpr int64_t QuietMs = vexil::DoorEscWaitMs - 1;
  static constexpr int64_t TimeoutMs = vexil::DoorEscWaitMs;
  static constexpr size_t MaxHeld = 0;  // nothing but the state itself
  vexil::TDoorKeyDecoder d;

  void Step(int32_t b, int64_t now, std::vector<int32_t>& keys) {
    // A byte left for the next key is read again by the next DoorReadKey, from the start.
    for (int32_t tries = 0; tries < 2; ++tries) {
      const vexil::TDoorKeyStep step = vexil::DoorKeyStep(d, b, now);
      if (step.Done) keys.push_back(step.Extended ? 256 + step.Key : step.Key);
      if (step.Taken) return;
      if (b == vexil::NoByte || d.State != 0) std::abort();
    }
    std::abort();
  }
  bool Idle() const { return d.State == 0; }
  size_t Held() const { return 0; }
  auto State() const { return std::make_tuple(d.State, d.EscTime); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::CheckKeyDecoder<TDoorKeys>(data, size);
  return 0;
}
