// The caller's key set: nine play actions with up to four keys each, the defaults, the lookup
// from a key code to an action, the names of keys, and vexil.key, which keeps every caller's set
// from visit to visit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vexil {

class TFile;

constexpr int32_t ActionCount = 9;
constexpr int32_t KeySlots = 4;
constexpr uint8_t KeyRecMark = 'G';  // a record in use; any other Mark is passed over
constexpr int32_t KeyRecSize = 128;

// Action a, slot s at a * KeySlots + s; 0 in an empty slot, which may stand before a filled one.
using TKeyMap = std::array<uint16_t, ActionCount * KeySlots>;

// One caller's set in vexil.key: 128 bytes, the key codes little-endian.
struct TKeyRec {
  uint8_t Mark;
  uint8_t Name[31];  // length 0..30, then the characters, zero after the length
  uint8_t Keys[ActionCount * KeySlots * 2];
  uint8_t Reserved[24];

  uint16_t Key(int32_t index) const;
  void SetKey(int32_t index, uint16_t code);
};
static_assert(sizeof(TKeyRec) == KeyRecSize, "TKeyRec is the 128-byte record of vexil.key");
static_assert(alignof(TKeyRec) == 1);
static_assert(std::is_trivially_copyable_v<TKeyRec> && std::is_standard_layout_v<TKeyRec>);

// "Move left", "Move right", "Cycle gems", "Cycle back", "Soft drop", "Hard drop",
// "Ghost on/off", "Pause", "Quit board".
extern const char* const ActionNames[ActionCount];

// The current caller's live set, and whether it is their own (found in vexil.key or saved in
// this visit) rather than the defaults.
extern TKeyMap KeyMap;
extern bool KeysCustom;

// Program-start values: every slot empty, not custom.
void InitKeys();

void SetActionKeys(TKeyMap& map, int32_t action, uint16_t k1, uint16_t k2, uint16_t k3,
                   uint16_t k4);
void SetDefaultKeys(TKeyMap& map);
// The action bound to an (already folded) key code, 0..8, or -1. The lowest action wins; ESC
// quits the board unless it is bound to something.
int32_t ActionForKey(int32_t key);
std::string KeyName(int32_t key);
// Name of the action's first key in KeyMap, "-" when it has none.
std::string FirstKeyName(int32_t action);
// Names of all the action's keys joined by ", ", "(no key)" when it has none.
std::string KeysText(int32_t action);

// Opens vexil.key for reading and writing, creating it when asked (an existing file is never
// emptied); retries for about two seconds. False when it does not exist (without create) or
// cannot be opened.
bool OpenKeyFile(bool create, TFile& file);
// Index of the current caller's record, or -1; rec holds the last whole record read.
int32_t FindKeyRec(TFile& file, TKeyRec& rec);
// The caller's set from vexil.key into KeyMap, else the defaults.
void LoadKeys();
// Writes KeyMap as the caller's record under the data lock; true when all of it was written.
bool SaveKeys();

}  // namespace vexil
