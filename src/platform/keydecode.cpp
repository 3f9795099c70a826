#include "platform/keydecode.h"

namespace vexil {

namespace {

// The number at the front of a sequence's parameters, as the terminal's keys write it ("3" of
// "3;2"): blanks, a sign and digits, then anything. Held at 100 once past it, so no run of
// digits can wrap around to a small number; 0 when there is no number.
int32_t LeadingNumber(const std::string& params) {
  size_t i = 0;
  while (i < params.size() && params[i] == ' ') ++i;
  bool negative = false;
  if (i < params.size() && (params[i] == '+' || params[i] == '-')) negative = params[i++] == '-';
  int32_t n = 0;
  for (; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) {
    n = n * 10 + (params[i] - '0');
    if (n > 99) n = 100;
  }
  return negative ? -n : n;
}

int32_t ScanOfFinal(char final, const std::string& params) {
  switch (final) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    case '~':
      switch (LeadingNumber(params)) {
        case 1: case 7: return 71;
        case 4: case 8: return 79;
        case 5: return 73;
        case 6: return 81;
        case 2: return 82;
        case 3: return 83;
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace

int32_t EscTimeOut(int32_t& state, bool expired) {
  if (state == 0 || !expired) return 0;
  const bool lone = state == 1;
  state = 0;
  return lone ? 27 : 0;
}

int32_t TextKeyStep(TKeyDecoder& d, int32_t b, int64_t now) {
  if (b == 27) {
    d.KeyState = 1;
    d.EscTime = now;
    return 0;
  }
  // A NUL is no key: on the console it would read as the start of an extended key.
  return b == 127 ? 8 : b;
}

int32_t AfterEscStep(TKeyDecoder& d, int32_t b, int64_t now, bool renew) {
  if (b == '[' || b == 'O') {
    d.KeyState = b == '[' ? 2 : 3;
    if (renew) d.EscTime = now;
    if (b == '[') d.CsiParams.clear();
    return 0;
  }
  if (b == 27) {
    d.EscTime = now;  // the second ESC may itself start a sequence
    return 27;
  }
  d.KeyState = 0;
  d.PendingKey = b == 127 ? 8 : b;
  return 27;
}

int32_t ConsoleKeyStep(TKeyDecoder& d, int32_t b, int64_t now) {
  // Nothing followed: a lone ESC is the ESC key, a cut-off sequence is dropped.
  if (b == NoByte) return EscTimeOut(d.KeyState, now - d.EscTime >= ConsoleEscTimeoutMs);
  switch (d.KeyState) {
    case 0:
      return TextKeyStep(d, b, now);
    case 1:
      return AfterEscStep(d, b, now, false);
    case 2: {
      // Parameter and intermediate bytes (and the Linux console's "[" of its function keys).
      const bool param = (b >= 0x20 && b <= 0x3F) || (b == '[' && d.CsiParams.empty());
      if (param) {
        if (d.CsiParams.size() < MaxKeyParams) {
          d.CsiParams += char(b);
          return 0;
        }
        d.KeyState = 0;  // an endless sequence is nobody's key
        return 0;
      }
      d.KeyState = 0;
      // ESC [ [ x: the Linux console's function keys, nobody's key here.
      if (!d.CsiParams.empty() && d.CsiParams[0] == '[') return 0;
      const int32_t scan = ScanOfFinal(char(b), d.CsiParams);
      return scan == 0 ? 0 : 256 + scan;
    }
    default: {
      d.KeyState = 0;
      const int32_t scan = ScanOfFinal(char(b), std::string());
      return scan == 0 ? 0 : 256 + scan;
    }
  }
}

int32_t KeyStepWaitMs(const TKeyDecoder& d, int64_t now) {
  if (d.KeyState == 0) return 1000;
  const int64_t left = ConsoleEscTimeoutMs - (now - d.EscTime);
  return left < 1 ? 1 : int32_t(left);
}

}  // namespace vexil
