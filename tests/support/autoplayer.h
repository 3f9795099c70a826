// A simple player for scripted games: for each new column it cycles it, moves it over the lowest
// column of the well (now and then a random one) and drops it, now and then after a pause, a
// ghost switch, some soft drops or a wait. It decides from the play state alone, with its own
// generator, so the same game gets the same keys on every build.
#pragma once

#include <cstdint>
#include <string>

#include "engine/deal.h"
#include "play/playstate.h"
#include "support/gameclock.h"

namespace vexil {

class TAutoPlayer {
public:
  explicit TAutoPlayer(uint32_t seed) : rng_(seed) {}

  // A new game: no column planned yet.
  void Reset() { planned_ = -1; }

  // When a new column falls and the script holds no more keys, appends that column's keys,
  // the first at `now` (ms from the start of play) or later.
  void Plan(int64_t now, TKeyScript& script, size_t scriptNext) {
    if (!PieceActive || EndState != 0 || NextIndex == planned_ || scriptNext < script.size())
      return;
    planned_ = NextIndex;
    int64_t at = now;
    auto key = [&](const std::string& bytes) {
      at += 5 + Next(20);
      script.push_back({at, bytes});
    };
    int32_t target = int32_t(Next(6));
    if (Next(5) != 0) {
      int32_t lowest = WellRows + 1;
      for (int32_t col = 0; col < WellCols; ++col) {
        int32_t height = 0;
        for (int32_t row = 0; row < WellRows; ++row) height += WellCell(row, col) != 0;
        if (height < lowest || (height == lowest && Next(2) == 0)) {
          lowest = height;
          target = col;
        }
      }
    }
    for (uint32_t i = Next(3); i > 0; --i) key(Next(2) ? keys::Up : "z");
    for (int32_t col = PieceCol; col != target; col += target > col ? 1 : -1)
      key(target > col ? keys::Right : keys::Left);
    switch (Next(20)) {
      case 0: key("g"); break;
      case 1: key("p"); at += Next(5000); key("p"); break;
      case 2: for (uint32_t i = Next(6); i > 0; --i) key(keys::Down); break;
      case 3: at += Next(1500); break;  // it falls and may lock by itself before the drop
      default: break;
    }
    key(keys::Drop);
  }

private:
  uint32_t Next(uint32_t n) { return XorShiftNext(rng_) % n; }

  uint32_t rng_;
  int32_t planned_ = -1;
};

}  // namespace vexil
