// What every key decoder must hold to, checked over one fuzz input; each *_keys_fuzz target
// gives its decoder through a small adapter (D below):
//   - memory: what the decoder keeps of an open sequence stays within D::MaxHeld bytes;
//   - cuts: a look that finds no byte before the time-out (within D::QuietMs of the burst's
//     first byte) gives no key and changes nothing, so a sequence that arrives in pieces gives
//     the keys of the whole;
//   - time-out: a look D::TimeoutMs after the last byte leaves no sequence open, and gives what
//     a plain key arriving then would have made of the open sequence (the ESC key of a lone
//     ESC, nothing of a sequence cut short); what follows decodes as from the start.
// The input's first two bytes seed the choice of looks and pauses (and of runs of one byte), the
// rest is the caller's stream.
//
// The adapter D: Step(b, now, keys) feeds a byte (or NoByte) and appends the keys it gives,
// extended keys as 256 + code; Idle(); Held(); State(), a copy of its state comparable with ==;
// QuietMs, TimeoutMs and MaxHeld.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/keydecode.h"

namespace vexil {

// The keys of a burst that arrives whole, as a pause after it would leave them: a plain key
// ("x") after the burst ends whatever is open the way a time-out does, and its own key is not
// the burst's.
template <class D>
std::vector<int32_t> WholeBurstKeys(const std::string& burst) {
  D d;
  std::vector<int32_t> keys;
  for (const char c : burst) d.Step(uint8_t(c), 0, keys);
  const size_t before = keys.size();
  d.Step('x', 0, keys);
  if (keys.size() > before && keys.back() == 'x') keys.pop_back();
  return keys;
}

// The adapter of a decoder over TKeyDecoder (the console's, the game's remote one): its step, the
// longest look that must find no time-out, the first pause that must, and its own parameter
// limit.
template <int32_t (*KeyStep)(TKeyDecoder&, int32_t, int64_t), int64_t Quiet, int64_t Timeout,
          size_t MaxParams>
struct TSequenceKeys {
  static constexpr int64_t QuietMs = Quiet;
  static constexpr int64_t TimeoutMs = Timeout;
  static constexpr size_t MaxHeld = MaxParams;
  TKeyDecoder d;

  void Step(int32_t b, int64_t now, std::vector<int32_t>& keys) {
    const int32_t key = KeyStep(d, b, now);
    if (key != 0) keys.push_back(key);
    // The look after a key gives the held-back one before it reads on.
    if (d.PendingKey != 0) {
      if (key == 0) std::abort();
      keys.push_back(d.PendingKey);
      d.PendingKey = 0;
    }
  }
  bool Idle() const { return d.KeyState == 0 && d.PendingKey == 0; }
  size_t Held() const { return d.CsiParams.size(); }
  auto State() const { return std::make_tuple(d.KeyState, d.EscTime, d.CsiParams, d.PendingKey); }
};

template <class D>
void CheckKeyDecoderOnce(const uint8_t* data, size_t size, size_t flood) {
  uint32_t rng = (uint32_t(data[0]) << 8 | data[1]) * 2654435761u + 1;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  // Now and then a byte stands for a run of itself, so that the fuzzer reaches the long
  // sequences a flood sends.
  std::string stream;
  for (size_t i = 2; i < size; ++i) {
    const uint32_t r = next();
    stream.append(r % 16 == 0 ? 2 + (r >> 4) % 99 : 1, char(data[i]));
  }
  if (!stream.empty()) stream.append(flood, stream.back());

  D d;
  std::vector<int32_t> got, want;
  int64_t now = 1000000;
  size_t burst = 0;            // where the current burst began
  int64_t quiet = D::QuietMs;  // what is left of the burst's time before a time-out may come
  auto pause = [&](size_t end, uint32_t r) {
    now += D::TimeoutMs + (r % 2 == 0 ? 0 : int64_t(r >> 1) % 5000);
    d.Step(NoByte, now, got);
    if (!d.Idle()) std::abort();
    const std::vector<int32_t> whole = WholeBurstKeys<D>(stream.substr(burst, end - burst));
    want.insert(want.end(), whole.begin(), whole.end());
    burst = end;
    quiet = D::QuietMs;
  };
  for (size_t i = 0; i < stream.size(); ++i) {
    const uint32_t r = next();
    if (i > burst && r % 8 == 0) {
      // A look in the middle: the rest of the stream has not arrived yet.
      const int64_t gap = (r >> 3) % 4 == 0 ? quiet : int64_t(r >> 5) % (quiet + 1);
      now += gap;
      quiet -= gap;
      const auto before = d.State();
      const size_t keys = got.size();
      d.Step(NoByte, now, got);
      if (got.size() != keys || !(d.State() == before)) std::abort();
    } else if (i > burst && r % 64 == 1) {
      // A pause (rare, or no burst would be long enough to hold a long sequence).
      pause(i, r >> 3);
    }
    d.Step(uint8_t(stream[i]), now, got);
    if (d.Held() > D::MaxHeld) std::abort();
  }
  pause(stream.size(), next());
  if (got != want) std::abort();
}

// Each input twice: as it is, and with its last byte sent on as a flood (a sequence that never
// ends).
template <class D>
void CheckKeyDecoder(const uint8_t* data, size_t size) {
  if (size < 2) return;
  CheckKeyDecoderOnce<D>(data, size, 0);
  CheckKeyDecoderOnce<D>(data, size, 100);
}

}  // namespace vexil
