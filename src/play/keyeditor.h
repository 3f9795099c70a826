// The "YOUR KEYS" screen: the caller rebinds the nine play actions on a grid of actions by four
// key slots. Every change is live in KeyMap at once; a changed set is saved on leaving.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// One visit of the screen: the cursor's action (0..8) and slot (0..3), whether the set was
// changed, and whether the caller is leaving.
struct TKeyEditor {
  int32_t Action = 0;
  int32_t Slot = 0;
  bool Changed = false;
  bool Done = false;
};

// The whole screen; returns when the caller leaves it (the caller redraws its own screen).
void KeysScreen();
// Full redraw: clear, cursor hidden, the grid, the note.
void DrawKeysScreen(const TKeyEditor& editor);
void ShowKeysNote(const TKeyEditor& editor);
void ShowKeysMessage(const TKeyEditor& editor, const std::string& text, uint8_t attr);
void DrawActionRow(const TKeyEditor& editor, int32_t action);
void DrawKeyCell(const TKeyEditor& editor, int32_t action, int32_t slot);

}  // namespace vexil
