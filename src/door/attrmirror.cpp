/*
 * Keeps AttrMirror equal to the attribute last given to the console, since each setter calls the
 * console first and then stores. Foreground changes keep the mirror's background bits 0x70, and
 * background changes keep bits 0x8F.
 */
#include "door/attrmirror.h"

#include "platform/console.h"

namespace vexil {

uint8_t AttrMirror = 7;

void InitAttrMirror() {
  const uint8_t attr = ConsoleTextAttr();
  AttrMirror = attr != 0 ? attr : 7;
}

uint8_t GetAttrMirror() { return AttrMirror; }

void SetTextAttrMirror(uint8_t a) {
  ConsoleSetTextAttr(a);
  AttrMirror = a;
}

void MirrorTextColor(uint8_t c) {
  ConsoleTextColor(c);
  AttrMirror = uint8_t((AttrMirror & 0x70) | (c & 0x8F));
}

void MirrorTextBackground(uint8_t c) {
  ConsoleTextBackground(c);
  AttrMirror = uint8_t(((c << 4) & 0x70) | (AttrMirror & 0x8F));
}

}  // namespace vexil
