// The Windows console writer: a row of cells in one colour written straight into the console's
// screen buffer at a column and row (the Windows body of LocalWriteAt, declared with the local
// screen). It goes past the console layer: the cursor, the text window and the current colour
// stay as they were, so the local ANSI interpreter carries on drawing the caller's screen where
// it was. The Linux builds have nothing here.
#pragma once

namespace vexil {

// Start-up: takes the process's console output handle, kept for the whole run.
void InitWinCon();

}  // namespace vexil
