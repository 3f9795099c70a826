// The local 80x25 console by column and row (both from 1).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexil {

// One screen cell: the character, then its attribute.
struct TCharInfo {
  uint8_t Ch;
  uint8_t Attr;
};
static_assert(sizeof(TCharInfo) == 2);

// 25 rows of 80 cells, row by row: column x, row y is cell (y - 1) * 80 + (x - 1).
using TScreenBuffer = std::array<TCharInfo, 2000>;
static_assert(sizeof(TScreenBuffer) == 4000);

constexpr int32_t LocalScreenWidth() { return 80; }
constexpr int32_t LocalScreenHeight() { return 25; }

// Writes text at column x, row y in the attribute on the local console only, and leaves the
// cursor, the text window and the current attribute as they were. Nothing outside the screen;
// the text never passes column 80.
// The body here is the Linux one (through the console's cursor, window and attribute; nothing
// goes into the last cell of row 25, which would scroll the screen). The Windows builds write
// straight into the console buffer instead; that body is the console writer's (wincon/wincon.h).
void LocalWriteAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr);

void LocalCursorOn();
void LocalCursorOff();
void LocalGotoXY(uint8_t x, uint8_t y);
// (row - 1) * 256 + (column - 1).
uint16_t LocalCursorPos();
// A cell as the console holds it; a blank and 7 outside the screen.
uint8_t LocalCharAt(uint8_t x, uint8_t y);
uint8_t LocalAttrAt(uint8_t x, uint8_t y);
// Redraw one cell in a new attribute or with a new character, framed like LocalWriteAt.
void LocalSetAttrAt(uint8_t x, uint8_t y, uint8_t attr);
void LocalSetCharAt(uint8_t x, uint8_t y, uint8_t ch);

void SaveScreen(TScreenBuffer& buffer);
void RestoreScreen(const TScreenBuffer& buffer);

}  // namespace vexil
