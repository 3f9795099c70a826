// One game's score record as the tests and benchmarks make them: the fields they name, every other
// byte zero, as the game flow fills a new record. Header-only, so benchmarks and helper programs
// take it without the test libraries.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/scores_record.h"

namespace vexil {

struct TGame {
  std::string_view name;
  int32_t date = 0;    // the board date
  int32_t score = 0;
  int32_t played = 0;  // the date played; 0 for the board date
  uint8_t outcome = 0;
  uint16_t seconds = 0;
  uint16_t gems = 0;
  uint16_t columns = 0;
  uint8_t biggest = 0;
  uint8_t chain = 0;
  uint8_t level = 0;
  uint8_t flags = 0;
  uint8_t state = 0;  // the league upload state, Extra[0]
  uint8_t mark = PlayRecMark;
};

inline TPlayRec PlayRec(const TGame& game) {
  TPlayRec rec{};
  rec.Mark = game.mark;
  rec.Outcome = game.outcome;
  rec.SetBoardDate(game.date);
  rec.SetPlayedDate(game.played != 0 ? game.played : game.date);
  rec.SetScore(game.score);
  rec.SetGemsCleared(game.gems);
  rec.SetColumnsDropped(game.columns);
  rec.BiggestClear = game.biggest;
  rec.BestChain = game.chain;
  rec.Level = game.level;
  rec.Flags = game.flags;
  rec.SetSeconds(game.seconds);
  rec.SetName(game.name);
  rec.Extra[0] = game.state;
  return rec;
}

}  // namespace vexil
