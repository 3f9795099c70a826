// The text-attribute mirror: the colour attribute last set on the local console through the door
// kit, which the colour builders and the door read back.
#pragma once

#include <cstdint>

namespace vexil {

extern uint8_t AttrMirror;

// Start-up, after the console's: takes the console's attribute (7 when it reads 0).
void InitAttrMirror();

uint8_t GetAttrMirror();
// Console attribute and mirror := a.
void SetTextAttrMirror(uint8_t a);
// Foreground only; the console also gets blink when c > 15.
void MirrorTextColor(uint8_t c);
// Background only.
void MirrorTextBackground(uint8_t c);

}  // namespace vexil
