// The Windows console writer: a row of cells in one colour written straight into the console's
// screen buffer at a column and row. It goes past the console layer: the cursor, the text window
// and the current colour stay as they were, so the local ANSI interpreter carries on drawing the
// caller's screen where it was. Windows builds only; the door kit's local screen uses it as the
// body of its LocalWriteAt.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// Start-up: takes the process's console output handle, kept for the whole run.
void InitWinCon();

// The Windows body of the local screen's LocalWriteAt (door/localscreen.h): nothing outside the
// 80x25 screen, the text cut at column 80; row 25 is written to its last cell.
void LocalWriteAt(const std::string& text, uint8_t x, uint8_t y, uint8_t attr);

}  // namespace vexil
