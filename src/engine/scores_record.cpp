/*
 * Writes the record's multi-byte fields lowest byte first, stores a name as a length byte and its
 * characters, and compares names with only a..z folded upward.
 */
#include "engine/scores_record.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace vexil {

namespace {

// 0x12345678 is stored as 78 56 34 12, the order LoadLE32 reads back.
void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

void TPlayRec::SetBoardDate(int32_t v) { Store32(BoardDateLE, uint32_t(v)); }
void TPlayRec::SetPlayedDate(int32_t v) { Store32(PlayedDateLE, uint32_t(v)); }
void TPlayRec::SetScore(int32_t v) { Store32(ScoreLE, uint32_t(v)); }
void TPlayRec::SetGemsCleared(uint16_t v) { Store16(GemsClearedLE, v); }
void TPlayRec::SetColumnsDropped(uint16_t v) { Store16(ColumnsDroppedLE, v); }
void TPlayRec::SetSeconds(uint16_t v) { Store16(SecondsLE, v); }

void TPlayRec::SetName(std::string_view name) {
  // A 35-byte name keeps its first 30 bytes, with length byte 30.
  const size_t length = std::min<size_t>(name.size(), MaxNameLength);
  // Zeroing first leaves every byte after the name zero.
  std::memset(NameBytes, 0, sizeof NameBytes);
  NameBytes[0] = uint8_t(length);
  std::memcpy(NameBytes + 1, name.data(), length);
}

int32_t CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t ca = uint8_t(UpCaseAscii(uint8_t(a[i])));
    const uint8_t cb = uint8_t(UpCaseAscii(uint8_t(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When all shared bytes are equal, the shorter name sorts first, so "ab" precedes "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vexil
