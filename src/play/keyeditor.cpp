/*
 * Runs the key-rebinding screen as a key loop over one TKeyEditor that holds the cursor, a changed
 * flag and a leave flag. DrawKeysScreen paints everything first. Each key then either moves the
 * cursor, with wraparound, or edits KeyMap directly through SlotKey, so a change is live at once.
 * Afterwards only the rows or cells it touched are redrawn. When the caller leaves, SaveKeys is
 * called only if something changed; a failed save keeps the edited set for the visit.
 */
#include "play/keyeditor.h"

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "play/keys.h"

namespace vexil {

namespace {

// Action a sits on screen row GridTop + a, so the nine actions fill rows 8..16 under the header on
// rows 6 and 7.
constexpr int32_t GridTop = 8;  // the row of action 0
constexpr int32_t NameCol = 6;
constexpr int32_t NameWidth = 18;
// Slot s starts at column 26 + 12*s, so slot 3 is at 62. A cell is a space, a 9-wide name and a
// space, which is 11 columns and leaves a one-column gap.
constexpr int32_t CellCol = 26;  // the cell of slot 0; each slot 12 columns on
constexpr int32_t CellStep = 12;
constexpr int32_t KeyWidth = 9;
constexpr int32_t MessageRow = 20;
constexpr int32_t EscKey = 27;

// A reference into the live KeyMap; writing through it changes play keys immediately.
uint16_t& SlotKey(int32_t action, int32_t slot) {
  return KeyMap[size_t(action * KeySlots + slot)];
}

// Built by appending: gcc 12 at -O3 wrongly warns about a short literal put in front of a
// string.
std::string Quoted(int32_t action) {
  return std::string("\"").append(ActionNames[action]).append("\"");
}

// Keys that can be bound: Backspace, Tab, Enter, the printable characters and the arrow and
// editing keys. The other control characters and the codes 127..999 cannot.
bool Bindable(int32_t key) {
  // ESC (27) and the other codes below 32 fail here, but CaptureKey has already treated ESC as
  // cancel before asking.
  if (key == 8 || key == 9 || key == 13) return true;
  return key >= 32 && (key <= 126 || key >= 1000);
}

void CaptureKey(TKeyEditor& editor) {
  ShowKeysMessage(editor, "Press the key for " + Quoted(editor.Action) + " now.   (ESC cancels)",
                  14);
  // Folded with UpCaseAscii so 'a' and 'A' bind as one code, the same folding ActionForKey
  // expects.
  const int32_t key = UpCaseAscii(WaitKey());
  if (key == EscKey) {
    ShowKeysNote(editor);
    return;
  }
  if (!Bindable(key)) {
    ShowKeysMessage(editor, "That key cannot be used.", 12);
    return;
  }
  // A key does one thing: it leaves every other slot it was in, of this action too.
  int32_t takenFrom = -1;
  for (int32_t action = 0; action < ActionCount; ++action) {
    for (int32_t slot = 0; slot < KeySlots; ++slot) {
      if (action == editor.Action && slot == editor.Slot) continue;
      if (SlotKey(action, slot) != key) continue;
      SlotKey(action, slot) = 0;
      DrawKeyCell(editor, action, slot);
      if (action != editor.Action) takenFrom = action;
    }
  }
  // Set after the scan, which skipped this slot, so the new key is never cleared by its own
  // search.
  SlotKey(editor.Action, editor.Slot) = uint16_t(key);
  editor.Changed = true;
  DrawKeyCell(editor, editor.Action, editor.Slot);
  const std::string set = KeyName(key) + " now does " + Quoted(editor.Action);
  if (takenFrom >= 0)
    ShowKeysMessage(editor, set + " and was removed from " + Quoted(takenFrom) + ".", 14);
  else
    ShowKeysMessage(editor, set + ".", 10);
}

void AskReset(TKeyEditor& editor) {
  ShowKeysMessage(editor, "Put every key back to the defaults?   Y / N", 14);
  // A yes puts the caller's own set out of reach, so only a key pressed once the question shows
  // answers it.
  DrainKeys();
  // Any key other than Y, N or ESC is ignored and the question stays.
  for (;;) {
    const int32_t key = UpCaseAscii(WaitKey());
    if (key == 'Y') {
      SetDefaultKeys(KeyMap);
      editor.Changed = true;
      // A full redraw, because every cell may have changed.
      DrawKeysScreen(editor);
      ShowKeysMessage(editor, "All keys are back to the defaults.", 10);
      return;
    }
    if (key == 'N' || key == EscKey) {
      ShowKeysNote(editor);
      return;
    }
  }
}

void ClearSlot(TKeyEditor& editor) {
  uint16_t& key = SlotKey(editor.Action, editor.Slot);
  // Clearing an empty slot leaves Changed alone, so it alone never causes a save.
  if (key == 0) return;
  key = 0;
  editor.Changed = true;
  DrawKeyCell(editor, editor.Action, editor.Slot);
  ShowKeysNote(editor);
}

}  // namespace

void KeysScreen() {
  TKeyEditor editor;
  DrawKeysScreen(editor);
  while (!editor.Done) {
    const int32_t key = UpCaseAscii(WaitKey());
    const int32_t oldAction = editor.Action;
    const int32_t oldSlot = editor.Slot;
    switch (key) {
      // Wraps around: Up from action 0 gives (0 + 9 - 1) % 9 = 8.
      case kcUp: editor.Action = (editor.Action + ActionCount - 1) % ActionCount; break;
      case kcDown: editor.Action = (editor.Action + 1) % ActionCount; break;
      case kcLeft: editor.Slot = (editor.Slot + KeySlots - 1) % KeySlots; break;
      case kcRight:
      // Tab (9) steps right like the right arrow.
      case 9: editor.Slot = (editor.Slot + 1) % KeySlots; break;
      case 8:
      case '-':
      case kcDel: ClearSlot(editor); break;
      case 13:
      case ' ': CaptureKey(editor); break;
      case 'R': AskReset(editor); break;
      case EscKey:
      case 'Q': editor.Done = true; break;
      default: break;
    }
    // One key moves either the action or the slot, never both. A row move repaints both rows so
    // the name highlight follows; a slot move repaints just the two cells.
    if (editor.Action != oldAction) {
      DrawActionRow(editor, oldAction);
      DrawActionRow(editor, editor.Action);
    } else if (editor.Slot != oldSlot) {
      DrawKeyCell(editor, oldAction, oldSlot);
      DrawKeyCell(editor, editor.Action, editor.Slot);
    }
  }
  // Saved or not, the edited set stays in force for the rest of the visit.
  if (editor.Changed && !SaveKeys()) {
    ShowKeysMessage(editor, "Could not save your keys.  They will work until you log off.", 12);
    // Waits so the failure is read before the caller repaints its own screen.
    WaitKey();
  }
}

void DrawKeysScreen(const TKeyEditor& editor) {
  ClearScreen();
  ShowCursor(false);
  StatusLine(1, 0x1F, "Vexillo", "YOUR KEYS", PrintableName(CurrentUser));
  WriteCentered(3, 7,
                "Pick a slot with the arrows, press ENTER, then press the key you want there.");
  WriteCentered(4, 7, "Each action can have up to four keys.  Your set is saved for next time.");
  WriteAt(NameCol, 6, 11, "Action");
  for (int32_t slot = 0; slot < KeySlots; ++slot)
    WriteAt(CellCol + 1 + CellStep * slot, 6, 11, "Key " + std::to_string(slot + 1));
  WriteAt(NameCol, 7, 8, CharStr('\xC4', 66));
  for (int32_t action = 0; action < ActionCount; ++action) DrawActionRow(editor, action);
  StatusLine(24, 0x17, "",
             "ENTER Set key   DEL Clear slot   R Reset all to defaults   ESC Save and go back",
             "");
  ShowKeysNote(editor);
}

void ShowKeysNote(const TKeyEditor& editor) {
  ShowKeysMessage(editor, "ESC always quits a board, whatever is set here.", 8);
}

void ShowKeysMessage(const TKeyEditor&, const std::string& text, uint8_t attr) {
  // The message line is 78 columns wide and centred, so it fully overwrites whatever message was
  // there.
  WriteAt(2, MessageRow, attr, CenterText(text, 78));
}

void DrawActionRow(const TKeyEditor& editor, int32_t action) {
  WriteAt(NameCol, GridTop + action, action == editor.Action ? 14 : 7,
          PadRight(ActionNames[action], NameWidth));
  for (int32_t slot = 0; slot < KeySlots; ++slot) DrawKeyCell(editor, action, slot);
}

void DrawKeyCell(const TKeyEditor& editor, int32_t action, int32_t slot) {
  const uint16_t key = SlotKey(action, slot);
  // Bound keys show bright and empty slots dim; the cursor's cell always gets 0x1F.
  uint8_t attr = key != 0 ? 15 : 8;
  if (action == editor.Action && slot == editor.Slot) attr = 0x1F;
  WriteAt(CellCol + CellStep * slot, GridTop + action, attr,
          std::string(" ").append(PadRight(KeyName(key), KeyWidth)).append(" "));
}

}  // namespace vexil
