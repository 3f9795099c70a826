// Games for tests and benchmarks: a new game set up as the game flow sets one up, and a simple
// player for scripted games.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "play/playscreen.h"
#include "play/playstate.h"
#include "play/rules.h"
#include "support/engine/playrec.h"
#include "support/gameclock.h"

namespace vexil {

// A fresh play state for the board and the caller's record appended to vexil.dat (played on
// `today`); false when the append was refused. The first column is not yet taken.
inline bool StartGameOn(const TDayBoard& board, int32_t today) {
  Board = board;
  Well = board.Well;
  NextIndex = ColumnsDropped = Score = GemsCleared = BiggestClear = BestChain = 0;
  WellEmptied = FlashCleared = false;
  BoardHasFlash = std::any_of(Well.begin(), Well.end(), [](uint8_t c) { return c & FlashBit; });
  UpdateLevel();
  PieceIsJewel = PieceActive = MessageShown = false;
  EndState = 0;
  GameStart = NowMs();
  GameRec = PlayRec({.name = CurrentUser, .date = board.Date, .played = today});
  FillScoreRecord(0);
  if (!SaveNewRec(GameRec, GameRecIndex)) return false;
  GamePending = true;
  InvalidateWell();
  return true;
}

// For each new column: cycles it, moves it over the lowest column of the well (now and then a
// random one) and drops it, now and then after a pause, a ghost switch, some soft drops or a
// wait. It decides from the play state alone, with its own generator, so the same game gets the
// same keys on every build.
class TAutoPlayer {
public:
  // Its keys come gapMin to gapMin + gapSpread - 1 ms apart.
  explicit TAutoPlayer(uint32_t seed, uint32_t gapMin = 5, uint32_t gapSpread = 20)
      : rng_(seed), gapMin_(gapMin), gapSpread_(gapSpread) {}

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
      at += gapMin_ + Next(gapSpread_);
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
  uint32_t gapMin_, gapSpread_;
  int32_t planned_ = -1;
};

}  // namespace vexil
