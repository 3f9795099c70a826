/*
 * Drives the key editor screen through a scripted connection and checks what it draws, how it
 * changes KeyMap, and when it writes vexil.key. Each test gives Edit a list of keys, which become
 * timed script entries before KeysScreen runs. The test then reads back the screen snapshot at a
 * chosen key, along with KeyMap, KeysCustom and the key file. Expected maps start from Defaults,
 * so each case must first put KeyMap, KeysCustom and the file back to their default state. The
 * whole suite is built only when VEXIL_GAMES_OVER_SOCKETS is defined.
 */
#include "play/keyeditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_fixture.h"

namespace vexil {
namespace {

#ifdef VEXIL_GAMES_OVER_SOCKETS

// Del begins with the same byte as Esc, so the editor can tell them apart only by whether the rest
// of the sequence follows.
const std::string Enter = "\r";
const std::string Esc = "\x1b";
const std::string Del = "\x1b[3~";

// The editor on the caller's connection, from the default keys and no key file.
class KeysEditor : public TPlayTest {
protected:
  // Runs the screen with the caller's keys gap ms apart (a lone ESC takes 150 ms to tell).
  void Edit(const std::vector<std::string>& keys, int64_t gap = 300) {
    TKeyScript timed;
    // Key i is due at gap × (i + 1) ms, so with the default 300 the keys come at 300, 600, 900 ms.
    // Nothing arrives at time 0, and every gap is longer than the 150 ms ESC wait.
    for (size_t i = 0; i < keys.size(); ++i) timed.push_back({gap * int64_t(i + 1), keys[i]});
    // The play clock and the captured output are reset, so script times count from this run and
    // output checks see only this run's bytes.
    playStart = Now();
    sent.clear();
    SetScript(timed);
    KeysScreen();
  }

  static TKeyMap Defaults() {
    TKeyMap map;
    SetDefaultKeys(map);
    return map;
  }

  static void ExpectMessage(const TScreenGrid& screen, const std::string& text, uint8_t attr) {
    // The message line is row 20, columns 2 to 79, with the text centred in those 78 columns. Both
    // end columns are checked so the colour is known to span the full width, not just the text.
    EXPECT_EQ(screen.Cells(20, 2, 79), CenterText(text, 78));
    EXPECT_EQ(screen.AttrAt(2, 20), attr);
    EXPECT_EQ(screen.AttrAt(79, 20), attr);
  }

  // The cell's text and attribute: " name     " in 11 columns from column 26 + 12 x slot.
  static void ExpectCell(const TScreenGrid& screen, int32_t action, int32_t slot,
                         const std::string& name, uint8_t attr) {
    // For example, slot 2 spans columns 50 to 60, and action 3 is drawn on row 11.
    const int32_t x = 26 + 12 * slot;
    EXPECT_EQ(screen.Cells(8 + action, x, x + 10), " " + PadRight(name, 9) + " ")
        << action << " " << slot;
    EXPECT_EQ(screen.AttrAt(x, 8 + action), attr) << action << " " << slot;
    EXPECT_EQ(screen.AttrAt(x + 10, 8 + action), attr) << action << " " << slot;
  }
};

TEST_F(KeysEditor, TheGridOfTheCallersKeys) {
  // Action 3 gets PgDn in slot 2 and nothing else, which is why its slot 0 shows "-".
  SetActionKeys(KeyMap, 3, 0, 0, kcPgDn, 0);
  Edit({Esc});
  const TScreenGrid screen = ScreenAtKey(0);
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "YOUR KEYS", "Tess Tester"));
  EXPECT_EQ(screen.AttrAt(1, 1), 0x1F);
  EXPECT_EQ(screen.Row(3),
            Centred("Pick a slot with the arrows, press ENTER, then press the key you want there."));
  EXPECT_EQ(screen.Row(4),
            Centred("Each action can have up to four keys.  Your set is saved for next time."));
  EXPECT_EQ(screen.AttrAt(40, 3), 7);
  EXPECT_EQ(screen.Cells(6, 6, 11), "Action");
  for (int32_t slot = 0; slot < 4; ++slot)
    EXPECT_EQ(screen.Cells(6, 27 + 12 * slot, 31 + 12 * slot), "Key " + std::to_string(slot + 1));
  EXPECT_EQ(screen.AttrAt(6, 6), 11);
  EXPECT_EQ(screen.AttrAt(67, 6), 11);
  EXPECT_EQ(screen.Cells(7, 5, 72), " " + std::string(66, '\xC4') + " ");
  EXPECT_EQ(screen.AttrAt(6, 7), 8);
  for (int32_t action = 0; action < ActionCount; ++action) {
    EXPECT_EQ(screen.Cells(8 + action, 6, 23), PadRight(ActionNames[action], 18));
    EXPECT_EQ(screen.AttrAt(6, 8 + action), action == 0 ? 14 : 7);
  }
  // The cursor starts on action 0, slot 0, which is drawn 0x1F whatever it holds. Other cells are
  // 15 when they hold a key and 8 when empty.
  ExpectCell(screen, 0, 0, "Left", 0x1F);
  ExpectCell(screen, 0, 1, "A", 15);
  ExpectCell(screen, 0, 3, "-", 8);
  ExpectCell(screen, 2, 3, "5", 15);
  ExpectCell(screen, 3, 0, "-", 8);
  ExpectCell(screen, 3, 2, "PgDn", 15);
  ExpectCell(screen, 5, 0, "Space", 15);
  ExpectMessage(screen, "ESC always quits a board, whatever is set here.", 8);
  EXPECT_EQ(screen.Cells(24, 1, 79),
            StatusRow("",
                      "ENTER Set key   DEL Clear slot   R Reset all to defaults   ESC Save and "
                      "go back",
                      "", 79));
  EXPECT_EQ(screen.AttrAt(1, 24), 0x17);
  EXPECT_NE(sent.find("\x1b[?25l"), std::string::npos) << "the cursor hidden";
  EXPECT_FALSE(FileExists(HomeDir + "vexil.key")) << "nothing changed, nothing saved";
}

TEST_F(KeysEditor, Edits) {
  const struct {
    const char* name;
    std::vector<std::string> keys;  // then ESC
    std::vector<std::vector<int32_t>> changes;  // {action, slot, key}
    std::string message;
    // 10 after a key is set, 14 when the key was taken from another action, 12 for a refused key,
    // and 8 for the idle message.
    uint8_t attr;
  } cases[] = {
      {"a key of another action is taken from it", {keys::Down, keys::Down, keys::Down,
       keys::Down, keys::Down, keys::Down, keys::Down, keys::Right, Enter, "w"},
       {{7, 1, 'W'}, {2, 1, 0}},
       "W now does \"Pause\" and was removed from \"Cycle gems\".", 14},
      {"a key moves within its own action", {keys::Right, keys::Right, keys::Right, " ", "a"},
       {{0, 3, 'A'}, {0, 1, 0}}, "A now does \"Move left\".", 10},
      {"a key set again where it is", {keys::Right, Enter, "A"}, {{0, 1, 'A'}},
       "A now does \"Move left\".", 10},
      {"Tab can be bound", {keys::Down, keys::Down, keys::Down, "\t", Enter, "\t"},
       {{3, 1, 9}}, "Tab now does \"Cycle back\".", 10},
      {"Backspace can be bound", {Enter, "\x7f"}, {{0, 0, 8}}, "Bksp now does \"Move left\".", 10},
      {"Enter can be bound", {Enter, Enter}, {{0, 0, 13}}, "Enter now does \"Move left\".", 10},
      {"an editing key can be bound", {Enter, "\x1b[2~"}, {{0, 0, kcIns}},
       "Ins now does \"Move left\".", 10},
      {"a code from 127 to 999 is refused", {Enter, "\xC8"}, {}, "That key cannot be used.", 12},
      {"a control character is refused", {Enter, "\x01"}, {}, "That key cannot be used.", 12},
      {"ESC cancels the capture", {Enter, Esc}, {},
       "ESC always quits a board, whatever is set here.", 8},
      {"Del clears the slot", {Del}, {{0, 0, 0}}, "ESC always quits a board, whatever is set here.",
       8},
      {"Backspace and - clear slots too", {"\x7f", keys::Down, "-"}, {{0, 0, 0}, {1, 0, 0}},
       "ESC always quits a board, whatever is set here.", 8},
      {"clearing an empty slot changes nothing", {keys::Right, keys::Right, keys::Right, "-"}, {},
       "ESC always quits a board, whatever is set here.", 8},
      {"the reset declined", {"r", "x", "n"}, {}, "ESC always quits a board, whatever is set here.",
       8},
      {"the reset declined with ESC", {"R", Esc}, {},
       "ESC always quits a board, whatever is set here.", 8},
      // A yes puts the caller's own set out of reach: only a key pressed once the question
      // shows gives it.
      {"a yes typed along with the R is thrown away",
       {keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Right, Enter,
        "k", "ry", "n"},
       {{6, 1, 'K'}}, "ESC always quits a board, whatever is set here.", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts from the defaults, with no custom flag and no file, because the final
    // file and flag checks would otherwise carry over from the case before.
    SetDefaultKeys(KeyMap);
    KeysCustom = false;
    DeleteFileAt(HomeDir + "vexil.key");
    std::vector<std::string> keys = c.keys;
    // The closing Esc ends the screen, and the snapshot at that Esc shows the outcome of the keys
    // before it.
    keys.push_back(Esc);
    Edit(keys);
    TKeyMap expected = Defaults();
    for (const auto& change : c.changes)
      expected[size_t(change[0] * KeySlots + change[1])] = uint16_t(change[2]);
    EXPECT_EQ(KeyMap, expected);
    ExpectMessage(ScreenAtKey(keys.size() - 1), c.message, c.attr);
    // What the screen shows is what is bound.
    const TScreenGrid screen = ScreenAtKey(keys.size() - 1);
    for (int32_t action = 0; action < ActionCount; ++action) {
      for (int32_t slot = 0; slot < KeySlots; ++slot) {
        const int32_t x = 26 + 12 * slot;
        // Columns x + 1 to x + 9 skip the padding, so only the key name is compared.
        EXPECT_EQ(screen.Cells(8 + action, x + 1, x + 9),
                  PadRight(KeyName(expected[size_t(action * KeySlots + slot)]), 9));
      }
    }
    // Saved on leaving exactly when something was set or cleared.
    EXPECT_EQ(FileExists(HomeDir + "vexil.key"), !c.changes.empty());
    EXPECT_EQ(KeysCustom, !c.changes.empty());
    if (!c.changes.empty()) {
      // Reloading into a fresh default map proves the edited values came from the file, not from
      // what was left in KeyMap.
      SetDefaultKeys(KeyMap);
      LoadKeys();
      EXPECT_EQ(KeyMap, expected) << "the file holds the edited set";
    }
  }
}

TEST_F(KeysEditor, TheCursorWrapsAndHighlightsItsRowAndCell) {
  // Up from action 0 wraps to action 8, and Left from slot 0 wraps to slot 3. Tab steps right like
  // Right: after Down, Tab and three Rights, the cursor has wrapped to slot 0.
  const struct {
    std::vector<std::string> keys;
    int32_t action, slot;
  } cases[] = {
      {{keys::Up}, 8, 0},
      {{keys::Left}, 0, 3},
      {{keys::Up, keys::Left, keys::Left}, 8, 2},
      {{keys::Down, "\t", keys::Right, keys::Right, keys::Right}, 1, 0},
      {{keys::Down, keys::Down, keys::Up, keys::Right}, 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys = c.keys;
    keys.push_back(Esc);
    Edit(keys);
    const TScreenGrid screen = ScreenAtKey(keys.size() - 1);
    for (int32_t action = 0; action < ActionCount; ++action) {
      EXPECT_EQ(screen.AttrAt(6, 8 + action), action == c.action ? 14 : 7) << action;
      for (int32_t slot = 0; slot < KeySlots; ++slot) {
        const bool filled = KeyMap[size_t(action * KeySlots + slot)] != 0;
        // The cursor cell takes 0x1F; any other cell is 15 if bound and 8 if empty.
        const uint8_t attr = action == c.action && slot == c.slot ? 0x1F : filled ? 15 : 8;
        EXPECT_EQ(screen.AttrAt(27 + 12 * slot, 8 + action), attr) << action << " " << slot;
      }
    }
  }
  // Moving the cursor alone never saves.
  EXPECT_FALSE(FileExists(HomeDir + "vexil.key"));
}

TEST_F(KeysEditor, CaptureAndResetMessages) {
  // Six Downs reach action 6. The snapshot at each key shows the message left by the key before
  // it: the capture prompt at 7, the K result at 8, the reset question at 9, and the reset result
  // at 10.
  Edit({keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, Enter, "k", "R",
        "y", Esc});
  ExpectMessage(ScreenAtKey(7), "Press the key for \"Ghost on/off\" now.   (ESC cancels)", 14);
  ExpectMessage(ScreenAtKey(8), "K now does \"Ghost on/off\".", 10);
  ExpectMessage(ScreenAtKey(9), "Put every key back to the defaults?   Y / N", 14);
  const TScreenGrid reset = ScreenAtKey(10);
  ExpectMessage(reset, "All keys are back to the defaults.", 10);
  // The reset removes K, and the cursor stays on action 6, slot 0.
  ExpectCell(reset, 6, 0, "G", 0x1F);
  ExpectCell(reset, 6, 1, "-", 8);
  // The defaults, saved as the caller's own set.
  EXPECT_EQ(KeyMap, Defaults());
  EXPECT_TRUE(KeysCustom);
  // Clearing the map before loading shows that the defaults came back from the file, saved as the
  // caller's own record.
  KeyMap.fill(0);
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
  EXPECT_TRUE(KeysCustom);
}

TEST_F(KeysEditor, AFailedSaveSaysSoAndKeepsTheEditedSet) {
  // A directory at the key file's path cannot be opened as a file, so the save fails.
  ASSERT_TRUE(MakeDir(HomeDir + "vexil.key"));
  // The key file is tried for two seconds before the save gives up.
  Edit({Del, "q", "x"}, 5000);
  ExpectMessage(ScreenAtKey(2), "Could not save your keys.  They will work until you log off.",
                12);
  EXPECT_EQ(scriptNext, 3u) << "one key after the message";
  // The edit stays in memory: Left no longer triggers any action. KeysCustom stays false because
  // nothing was stored.
  EXPECT_EQ(KeyMap[0], 0);
  EXPECT_EQ(ActionForKey(kcLeft), -1);
  EXPECT_FALSE(KeysCustom);
  // This removes the directory so it no longer sits where the key file belongs.
  RemoveDir(HomeDir + "vexil.key");
}

#endif  // VEXIL_GAMES_OVER_SOCKETS

}  // namespace
}  // namespace vexil
