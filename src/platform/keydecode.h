// Key decoding as pure steps: what the program's escape-sequence decoders share, and the Linux
// console's own decoder, which turns the terminal's sequences for the cursor and editing keys
// into PC scan codes. A step reads neither input nor the clock: the caller hands it each byte
// and the time, so a decoder can be driven (and fuzzed) without either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexil {

// Given to a key decoder's step in place of a byte when none waits: only its time-out is looked
// at.
constexpr int32_t NoByte = -1;

// The time-out step that every key decoder shares, for a state that is 0 between sequences and 1
// right after an ESC: once the open sequence has `expired`, nothing stays open, and a lone ESC
// is the ESC key (27, the result); a sequence cut short gives nothing (0).
int32_t EscTimeOut(int32_t& state, bool expired);

// How long the rest of an escape sequence may take to follow its ESC on the console before the
// ESC counts as the ESC key. Terminals send a sequence in one write, so this is only ever met by
// a lone ESC.
constexpr int64_t ConsoleEscTimeoutMs = 50;
// The longest parameter run of a console input sequence we keep reading; longer ones are
// dropped.
constexpr size_t MaxKeyParams = 16;

// The state of a decoder of ESC [ and ESC O sequences (the console's, and the game's remote one).
struct TKeyDecoder {
  int32_t KeyState = 0;  // 0 text, 1 after ESC, 2 inside ESC [, 3 after ESC O
  int64_t EscTime = 0;  // when the open sequence's time began
  std::string CsiParams;  // parameter bytes of the open ESC [ sequence
  int32_t PendingKey = 0;  // a key held back for the next look; 0 = none
};

// The steps that such decoders share. Between sequences: ESC opens one (its time now), DEL is
// Backspace (8), a NUL is no key (0), any other byte its own key.
int32_t TextKeyStep(TKeyDecoder& d, int32_t b, int64_t now);
// After an ESC: "[" opens ESC [ (no parameters yet) and "O" opens ESC O, each starting the time
// again when `renew`; any other byte gives the ESC key (27) with that byte's key held back as
// PendingKey, but a second ESC instead stays open as a new start.
int32_t AfterEscStep(TKeyDecoder& d, int32_t b, int64_t now, bool renew);

// The console's step: b the next input byte (or NoByte), now the millisecond clock. Gives a key
// (1..255 a byte, 256 + scan code an extended key), or 0 when this step makes none. A held key
// is not given here: the caller takes PendingKey before the next step.
int32_t ConsoleKeyStep(TKeyDecoder& d, int32_t b, int64_t now);

// Milliseconds until the open sequence times out (at least 1); 1000 when none is open.
int32_t KeyStepWaitMs(const TKeyDecoder& d, int64_t now);

}  // namespace vexil
