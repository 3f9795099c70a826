/*
 * Keeps the caller's live key set in KeyMap and KeysCustom, with the defaults, key-to-action
 * lookup and key names. It also handles vexil.key, a flat array of 128-byte TKeyRec records.
 * FindKeyRec scans the file in 64-record blocks for a record marked KeyRecMark that carries the
 * caller's stored name. LoadKeys lays the defaults down first and then applies that record if one
 * is found. SaveKeys holds the data lock while it finds the record and rewrites it in place, or
 * otherwise adds one at the end.
 */
#include "play/keys.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/scores_file.h"
#include "engine/scores_lock.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace vexil {

const char* const ActionNames[ActionCount] = {
    "Move left", "Move right", "Cycle gems", "Cycle back", "Soft drop",
    "Hard drop", "Ghost on/off", "Pause", "Quit board",
};

TKeyMap KeyMap;
bool KeysCustom;

namespace {

const char* const KeyFileName = "vexil.key";
constexpr int32_t EscKey = 27;
// Records read at a time while searching.
constexpr int32_t SearchBlock = 64;

// The caller's name as it is stored.
std::string_view StoredUser() {
  // Cut to MaxNameLength exactly as SaveKeys writes it, so a longer name still matches its own
  // stored record.
  return std::string_view(CurrentUser).substr(0, size_t(MaxNameLength));
}

bool IsCallersRec(const TKeyRec& rec) {
  // A length byte above MaxNameLength disqualifies the record before its name is read.
  if (rec.Mark != KeyRecMark || rec.Name[0] > MaxNameLength) return false;
  const std::string_view name(reinterpret_cast<const char*>(rec.Name + 1), rec.Name[0]);
  return SameName(name, StoredUser());
}

}  // namespace

uint16_t TKeyRec::Key(int32_t index) const {
  // Low byte first: the bytes 0xE8, 0x03 give 1000.
  return uint16_t(Keys[index * 2] | Keys[index * 2 + 1] << 8);
}

void TKeyRec::SetKey(int32_t index, uint16_t code) {
  Keys[index * 2] = uint8_t(code);
  Keys[index * 2 + 1] = uint8_t(code >> 8);
}

void InitKeys() {
  // Every slot stays empty until LoadKeys fills in the defaults or a record.
  KeyMap.fill(0);
  KeysCustom = false;
}

void SetActionKeys(TKeyMap& map, int32_t action, uint16_t k1, uint16_t k2, uint16_t k3,
                   uint16_t k4) {
  // Action a owns indices a*4..a*4+3; for example, action 2 uses 8..11.
  const size_t at = size_t(action * KeySlots);
  map[at] = k1;
  map[at + 1] = k2;
  map[at + 2] = k3;
  map[at + 3] = k4;
}

void SetDefaultKeys(TKeyMap& map) {
  SetActionKeys(map, 0, kcLeft, 'A', '4', 0);
  SetActionKeys(map, 1, kcRight, 'D', '6', 0);
  SetActionKeys(map, 2, kcUp, 'W', 'X', '5');
  SetActionKeys(map, 3, 'Z', 0, 0, 0);
  SetActionKeys(map, 4, kcDown, 'S', '2', 0);
  SetActionKeys(map, 5, ' ', '8', 0, 0);
  SetActionKeys(map, 6, 'G', 0, 0, 0);
  SetActionKeys(map, 7, 'P', 0, 0, 0);
  SetActionKeys(map, 8, 'Q', 0, 0, 0);
}

int32_t ActionForKey(int32_t key) {
  // 0 marks an empty slot, so it must never find an action.
  if (key == 0) return -1;
  // Scans action by action, so if two actions share a key, the lower action wins.
  for (int32_t action = 0; action < ActionCount; ++action)
    for (int32_t slot = 0; slot < KeySlots; ++slot)
      if (int32_t(KeyMap[size_t(action * KeySlots + slot)]) == key) return action;
  // ESC falls back to "Quit board" (8) only when no slot holds 27.
  return key == EscKey ? 8 : -1;
}

std::string KeyName(int32_t key) {
  static const char* const named[] = {"Up",  "Down", "Left", "Right", "Home",
                                      "End", "PgUp", "PgDn", "Ins",   "Del"};
  switch (key) {
    case 0: return "-";
    case 8: return "Bksp";
    case 9: return "Tab";
    case 13: return "Enter";
    case 32: return "Space";
    default: break;
  }
  if (key >= 33 && key <= 126) return std::string(1, char(key));
  // kcUp..kcDel map in order onto named, so kcUp + 3 gives "Right".
  if (key >= kcUp && key <= kcDel) return named[key - kcUp];
  // Appended: gcc 12 at -O3 wrongly warns about a short literal put in front of a string.
  return std::string("#").append(std::to_string(key));
}

std::string FirstKeyName(int32_t action) {
  for (int32_t slot = 0; slot < KeySlots; ++slot) {
    const uint16_t key = KeyMap[size_t(action * KeySlots + slot)];
    if (key != 0) return KeyName(key);
  }
  return "-";
}

std::string KeysText(int32_t action) {
  std::string text;
  for (int32_t slot = 0; slot < KeySlots; ++slot) {
    const uint16_t key = KeyMap[size_t(action * KeySlots + slot)];
    if (key == 0) continue;
    if (!text.empty()) text += ", ";
    text += KeyName(key);
  }
  return text.empty() ? "(no key)" : text;
}

bool OpenKeyFile(bool create, TFile& file) { return OpenDataFile(KeyFileName, create, file); }

int32_t FindKeyRec(TFile& file, TKeyRec& rec) {
  TKeyRec block[SearchBlock];
  int64_t offset = 0;
  int32_t index = 0;
  for (;;) {
    const int64_t got = file.ReadAt(offset, block, int64_t(sizeof block));
    if (got <= 0) return -1;
    // A partial record at the tail is ignored. A 200-byte file yields one whole record; its
    // 72-byte tail is never examined.
    const int32_t whole = int32_t(got / KeyRecSize);
    for (int32_t i = 0; i < whole; ++i, ++index) {
      rec = block[i];
      if (IsCallersRec(rec)) return index;
    }
    // A short block means the end of the file was reached.
    if (whole < SearchBlock) return -1;
    offset += got;
  }
}

void LoadKeys() {
  // Defaults go in first, so a missing file or record leaves the caller on the defaults.
  SetDefaultKeys(KeyMap);
  KeysCustom = false;
  TFile file;
  if (!OpenDataFileToRead(KeyFileName, file)) return;
  TKeyRec rec;
  if (FindKeyRec(file, rec) < 0) return;
  for (int32_t i = 0; i < ActionCount * KeySlots; ++i) KeyMap[size_t(i)] = rec.Key(i);
  KeysCustom = true;
}

bool SaveKeys() {
  TKeyRec rec;
  // Zeroed first, so the bytes after the name and all of Reserved are written as zero.
  std::memset(&rec, 0, sizeof rec);
  rec.Mark = KeyRecMark;
  const std::string_view name = StoredUser();
  rec.Name[0] = uint8_t(name.size());
  std::memcpy(rec.Name + 1, name.data(), name.size());
  for (int32_t i = 0; i < ActionCount * KeySlots; ++i) rec.SetKey(i, KeyMap[size_t(i)]);

  // Without the lock another node's save could land on the same place.
  TDataLock lock;
  if (!lock.Held()) return false;
  TFile file;
  if (!OpenKeyFile(true, file)) return false;
  TKeyRec scratch;
  const int32_t found = FindKeyRec(file, scratch);
  int64_t position;
  if (found >= 0) {
    position = int64_t(found) * KeyRecSize;
  } else {
    const int64_t size = file.Size();
    if (size < 0) return false;
    // A torn tail record is written over.
    position = size / KeyRecSize * KeyRecSize;
  }
  if (!file.WriteAt(position, &rec, KeyRecSize)) return false;
  // Set only after the whole record was written.
  KeysCustom = true;
  return true;
}

}  // namespace vexil
