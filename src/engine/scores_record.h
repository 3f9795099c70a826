// The score record: one game's 64 bytes as vexil.dat, the league's record lists and the
// scoreboard view hold them, and the name comparison used wherever names meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace vexil {

constexpr uint8_t PlayRecMark = 0xD6;  // a record in use; any other Mark is an empty slot
constexpr int32_t PlayRecSize = 64;
constexpr int32_t MaxNameLength = 30;

// Little-endian fields of the file records, read the same on every build.
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One game: the 64-byte record of vexil.dat, of the league's record lists and of the view.
// Multi-byte fields are stored little-endian and reached through the accessors, so the bytes are
// the same on every build. A record of all zero bytes is an empty slot.
struct TPlayRec {
  uint8_t Mark;     // PlayRecMark when in use
  uint8_t Outcome;  // 0 started, 1 all columns dropped, 2 well full, 3 quit
  uint8_t BoardDateLE[4];
  uint8_t PlayedDateLE[4];
  uint8_t ScoreLE[4];
  uint8_t GemsClearedLE[2];
  uint8_t ColumnsDroppedLE[2];
  uint8_t BiggestClear;
  uint8_t BestChain;
  uint8_t Level;
  uint8_t Flags;  // bit 0 the well was emptied; bit 1 the Flash gem was cleared
  uint8_t SecondsLE[2];
  uint8_t NameBytes[31];  // length 0..30, then the characters, zero after the length
  uint8_t Extra[9];       // Extra[0] the league upload state; the rest 0

  // The readers are here, inline: the scoreboards call them for every record of a view.
  int32_t BoardDate() const { return int32_t(LoadLE32(BoardDateLE)); }
  void SetBoardDate(int32_t v);
  int32_t PlayedDate() const { return int32_t(LoadLE32(PlayedDateLE)); }
  void SetPlayedDate(int32_t v);
  int32_t Score() const { return int32_t(LoadLE32(ScoreLE)); }
  void SetScore(int32_t v);
  uint16_t GemsCleared() const { return LoadLE16(GemsClearedLE); }
  void SetGemsCleared(uint16_t v);
  uint16_t ColumnsDropped() const { return LoadLE16(ColumnsDroppedLE); }
  void SetColumnsDropped(uint16_t v);
  uint16_t Seconds() const { return LoadLE16(SecondsLE); }
  void SetSeconds(uint16_t v);
  // The stored name; a length byte above 30 reads as 30.
  std::string_view Name() const {
    return {reinterpret_cast<const char*>(NameBytes + 1),
            size_t(NameBytes[0] < MaxNameLength ? NameBytes[0] : MaxNameLength)};
  }
  // Stores the first 30 bytes of name and zeroes the rest of the field.
  void SetName(std::string_view name);
};
static_assert(sizeof(TPlayRec) == 64, "TPlayRec is the 64-byte record of vexil.dat");
static_assert(alignof(TPlayRec) == 1);
static_assert(std::is_trivially_copyable_v<TPlayRec> && std::is_standard_layout_v<TPlayRec>);

// A record in use: marked and named. Every reader passes over the others.
inline bool InUse(const TPlayRec& rec) { return rec.Mark == PlayRecMark && rec.NameBytes[0] != 0; }

// The name comparison used wherever names meet: byte by byte after folding a..z onto A..Z (no
// other letters), a name that is the start of the other first. Negative, 0 or positive.
int32_t CompareNames(std::string_view a, std::string_view b);
// Inline, so that a walk through every record passes over names of another length at once.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

}  // namespace vexil
