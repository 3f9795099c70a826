// Rankings computed on demand from the current scoreboard view: one date's ranking and winner,
// standings over a range of board dates, the caller's place and the leader of every month. Every
// call works from the view in force, so callers reload the scores or switch the view first. One
// thing is kept between calls: the player each record of the whole order was counted as by the
// last all-time standings, which the month champions take instead of keying every name again.
// It is kept for the view's version (ViewVersion), which no view of other records, day, caller or
// league settings shares, so it is exactly what a fresh walk of the same view gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scores_view.h"

namespace vexil {

// One player's row: a player is the pair (BBS, name with a..z folded).
struct TStand {
  std::string Name;  // as the first record counted for the row spells it
  uint16_t BBS = 0;  // 0 in the local view
  int64_t Total = 0;
  int32_t Games = 0;
  int32_t DaysWon = 0;      // records that stand first of their board date in the view
  int32_t Best = -1;        // highest single score
  int32_t BestDate = 0;     // board date of the first record that reached Best
  int32_t Gems = 0;
  int32_t BestChain = 0;
  int32_t FlashCount = 0;   // records that cleared the Flash gem
  int32_t Completed = 0;    // records with all columns dropped
  int32_t LongestStreak = 0;
  int32_t CurrentStreak = 0;  // the run still alive (last date today or yesterday), else 0
  int32_t LastDay = -10;      // day number of the last board date of the run
  int32_t RunStreak = 0;      // length of the run that ends at LastDay
};
using TStandArr = std::vector<TStand>;

struct TMonthChamp {
  int32_t Month = 0;  // YYYYMM
  std::string Name;
  uint16_t BBS = 0;
  int64_t Total = 0;
  int32_t Games = 0;
  int32_t Players = 0;  // rows in that month's standings
};
using TMonthChampArr = std::vector<TMonthChamp>;

// Players by (BBS, name), matched as names are matched everywhere (equal after folding a..z),
// numbered in the order they were added: the rows of a table found through a hash instead of a
// search through every row. A name is at most 30 characters, as every stored name is.
class TPlayerRows {
public:
  // No players; the table's room stays for the next use.
  void Clear();
  int32_t Count() const { return int32_t(keys_.size()); }
  // The row of the player, or -1.
  int32_t Find(uint16_t bbs, std::string_view name) const;
  // The row of the player, added as the next row when new (added is then set).
  int32_t FindOrAdd(uint16_t bbs, std::string_view name, bool& added);

private:
  // A player's identity packed into whole words, so that comparing and hashing it costs a
  // handful of instructions: word 0 the BBS and the name's length, words 1..4 the folded name,
  // zero padded.
  struct TKey {
    uint64_t Words[5];
    bool operator==(const TKey& other) const;
  };
  static TKey KeyOf(uint16_t bbs, std::string_view name);
  static uint64_t HashOf(const TKey& key);
  // The slot of key: its row's, or the free one where it would go.
  size_t SlotOf(const TKey& key) const;
  void Grow();

  std::vector<TKey> keys_;      // by row
  std::vector<int32_t> slots_;  // row numbers, -1 for a free slot; a power of two long
};

// Inline: the tables key every record of a view through them.
inline bool TPlayerRows::TKey::operator==(const TKey& other) const {
  return std::memcmp(Words, other.Words, sizeof Words) == 0;
}

inline TPlayerRows::TKey TPlayerRows::KeyOf(uint16_t bbs, std::string_view name) {
  uint8_t bytes[32] = {};
  const size_t length = std::min(name.size(), sizeof bytes);
  std::memcpy(bytes, name.data(), length);
  TKey key;
  key.Words[0] = uint64_t(bbs) | uint64_t(name.size()) << 16;
  std::memcpy(&key.Words[1], bytes, sizeof bytes);
  // a..z folded eight bytes at a time, in the words the name reaches. On each byte's low seven
  // bits, adding 0x1F carries into its top bit from 'a' up and adding 0x05 from past 'z' on, with
  // no carry out of the byte; a byte with its own top bit set is no letter. A letter's 0x20 bit
  // then goes.
  constexpr uint64_t ones = 0x0101010101010101ull;
  for (size_t w = 1; w <= (length + 7) / 8; ++w) {
    const uint64_t x = key.Words[w];
    const uint64_t low7 = x & ones * 0x7F;
    const uint64_t letter = (low7 + ones * 0x1F) & ~(low7 + ones * 0x05) & ~x & ones * 0x80;
    key.Words[w] = x ^ (letter >> 2);
  }
  return key;
}

inline uint64_t TPlayerRows::HashOf(const TKey& key) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint64_t w : key.Words) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return h;
}

inline size_t TPlayerRows::SlotOf(const TKey& key) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = size_t(HashOf(key)) & mask;
  while (slots_[slot] >= 0 && !(keys_[size_t(slots_[slot])] == key)) slot = (slot + 1) & mask;
  return slot;
}

inline int32_t TPlayerRows::Find(uint16_t bbs, std::string_view name) const {
  if (slots_.empty()) return -1;
  return slots_[SlotOf(KeyOf(bbs, name))];
}

inline int32_t TPlayerRows::FindOrAdd(uint16_t bbs, std::string_view name, bool& added) {
  if (slots_.empty()) Clear();
  const TKey key = KeyOf(bbs, name);
  const size_t slot = SlotOf(key);
  added = slots_[slot] < 0;
  if (!added) return slots_[slot];
  const int32_t row = Count();
  keys_.push_back(key);
  slots_[slot] = row;
  if (keys_.size() * 2 > slots_.size()) Grow();
  return row;
}

// Counts one game into its player's row: the sums, the best score, the game records and counts;
// headsDate: it ranks first on its board date. The streaks are left to the caller.
void AddGameToRow(TStand& row, const TPlayRec& rec, bool headsDate);

// True when the view record is the caller's own (in the league view: on this BBS too).
bool IsMine(int32_t index);
// Earliest board date the scoreboards can show.
int32_t FirstViewDate();
// Position in ViewOrder of the date's first record; -1 when the date has none.
int32_t FindDayStart(int32_t date);
void DayRanking(int32_t date, TIdxArr& out);
int32_t DayWinner(int32_t date);  // record index, -1 when none
int32_t DayEntrants(int32_t date);
bool IWonDay(int32_t date);

// Total descending, then games ascending; equal rows keep their order.
void SortStandings(TStandArr& rows);
// Standings over the board dates first..last inclusive, sorted.
void BuildStandings(TStandArr& out, int32_t first, int32_t last);
void AllTimeStandings(TStandArr& out);
// The caller's row of BuildStandings(first, last), worked out from the caller's records alone;
// false (and an empty row) when the caller has none.
bool MyStanding(TStand& out, int32_t first, int32_t last);
// The caller's place in rows counted from 1; 0 when the caller has no row.
int32_t MyStandingRank(const TStandArr& rows);
// The leader of every month that has a record in the view, months ascending.
void MonthChamps(TMonthChampArr& out);
// The n best single scores of the view's records that count (counts(record) is true), best
// first, by one walk of the whole order: once n are held a record enters only with a score
// strictly above the last one held, so of equal scores the one earlier in the order (the earlier
// board date, or the higher ranked that day) stays first.
template <class Counts>
void TopScoresOf(TIdxArr& out, int32_t n, Counts counts) {
  out.clear();
  if (n <= 0) return;
  std::vector<int32_t> scores;  // the scores of out, best first
  for (const int32_t recIndex : ViewOrder.All()) {
    const TPlayRec& rec = ViewRecs[size_t(recIndex)];
    if (!counts(rec)) continue;
    const int32_t score = rec.Score();
    if (int32_t(out.size()) == n && score <= scores.back()) continue;
    // After every equal score already listed.
    const auto at = std::upper_bound(scores.begin(), scores.end(), score, std::greater<int32_t>());
    out.insert(out.begin() + (at - scores.begin()), recIndex);
    scores.insert(at, score);
    if (int32_t(out.size()) > n) {
      out.pop_back();
      scores.pop_back();
    }
  }
}
// The n best single scores of the whole view.
void TopScores(TIdxArr& out, int32_t n);

}  // namespace vexil
