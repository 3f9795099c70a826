/*
 * Tests the play state on the shared fixture: PieceFits checks a falling column, given by its
 * column and lowest row, against the walls, the floor and filled cells, and InitPlayState resets
 * the game's values.
 */
#include "play/playstate.h"

#include <gtest/gtest.h>

#include "play_fixture.h"

namespace vexil {
namespace {

using PlayState = TPlayStateTest;

TEST_F(PlayState, PieceFitsInsideTheWellOnEmptyCells) {
  Well = MakeWell({"...a..", "..1...", ".....6"});
  const struct {
    int32_t col, bottom;
    bool fits;
  } cases[] = {
      {0, 2, true},   {5, 14, true},  {0, 15, true},   {2, 12, true},  {-1, 5, false},
      {6, 5, false},  {0, 1, false},  {0, 0, false},   {0, 16, false}, {2, 14, false}, {2, 13, true},
      {3, 15, false},  // the Flash gem fills its cell
      {5, 15, false}, {4, 15, true},  {2, 3, true},
  };
  // The given rows sit at the bottom (rows 13 to 15), so {2, 14} hits the 1 in row 14 while {2,
  // 13} stays above it.
  for (const auto& c : cases) EXPECT_EQ(PieceFits(c.col, c.bottom), c.fits) << c.col << "," << c.bottom;
}

TEST_F(PlayState, ProgramStartValues) {
  // Each value is set away from its start value, so every check below shows InitPlayState reset
  // it.
  GameRecIndex = 7;
  GamePending = true;
  GhostOn = false;
  Score = 5;
  ScoresToBeat = {1, 2};
  InitPlayState();
  EXPECT_EQ(GameRecIndex, -1);
  EXPECT_FALSE(GamePending);
  EXPECT_TRUE(GhostOn);
  EXPECT_EQ(Score, 0);
  EXPECT_TRUE(ScoresToBeat.empty());
  EXPECT_FALSE(PieceActive);
}

}  // namespace
}  // namespace vexil
