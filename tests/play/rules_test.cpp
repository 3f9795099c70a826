#include "play/rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "play_fixture.h"

namespace vexil {
namespace {

using Rules = TPlayTest;

// The counters of one record in vexil.dat; result, name and dates come from the game.
struct TRecCounters {
  int32_t score;
  uint16_t gems, columns;
  uint8_t biggest, chain, level, flags;
  uint16_t seconds;
};

struct TGameCase {
  const char* name;
  std::vector<std::string> well;
  std::vector<std::string> pieces;
  int32_t startLevel;
  TKeyScript keys;
  int32_t endState;
  TRecCounters end;                     // the game's counters at its end
  std::vector<TRecCounters> afterEach;  // the record on disk after each placed column
  std::string title, line;              // the message lines at the end ("" when none shows)
  uint8_t titleAttr;
};

const TGameCase GameCases[] = {
    {"vertical three clears itself in an empty well, without the emptied bonus",
     {}, {"111"}, 1, {{0, keys::Drop}},
     1, {24 + 90, 3, 1, 3, 1, 1, 0, 0}, {{114, 3, 1, 3, 1, 1, 0, 0}},
     "3 GEMS", "+90", 11},
    {"a drop that empties a well that held gems earns 2,000",
     {"..1...", "..1..."}, {"111"}, 1, {{0, keys::Drop}},
     1, {20 + 150 + 2000, 5, 1, 5, 1, 1, 1, 0}, {{2170, 5, 1, 5, 1, 1, 1, 0}},
     "WELL EMPTIED!", "+150  +2,000", 14},
    {"clearing the Flash gem as well earns 3,000 only",
     {"..1...", "..a..."}, {"111"}, 1, {{0, keys::Drop}},
     1, {20 + 150 + 3000, 5, 1, 5, 1, 1, 2, 0}, {{3170, 5, 1, 5, 1, 1, 2, 0}},
     "FLASH GEM!", "+150  +3,000 bonus", 14},
    {"a Magic Jewel on the floor takes nothing and still counts",
     {}, {"777"}, 1, {{0, keys::Drop}},
     1, {24, 0, 1, 0, 0, 1, 0, 0}, {{24, 0, 1, 0, 0, 1, 0, 0}},
     "MAGIC JEWEL", "Nothing to take.", 8},
    {"a Magic Jewel on colour 4 takes every 4 at step 1, then a line clears at step 2",
     {"....5.", "1.4545"}, {"777"}, 1, {{0, keys::Drop}},
     1, {22 + 60 + 180, 5, 1, 5, 2, 1, 0, 0}, {{262, 5, 1, 5, 2, 1, 0, 0}},
     "MAGIC JEWEL!", "+240", 14},
    {"a Magic Jewel on colour 4 takes the Flash gem of colour 4 too",
     {"....5.", "1.45d5"}, {"777"}, 1, {{0, keys::Drop}},
     1, {22 + 240 + 3000, 5, 1, 5, 2, 1, 2, 0}, {{3262, 5, 1, 5, 2, 1, 2, 0}},
     "FLASH GEM!", "+240  +3,000 bonus", 14},
    {"3 gems at step 1 and 4 at step 2 give 90 and 240 at level 1",
     {"32....", "11.225"}, {"621"}, 1, {{0, keys::Drop}},
     1, {24 + 90 + 240, 7, 1, 7, 2, 1, 0, 0}, {{354, 7, 1, 7, 2, 1, 0, 0}},
     "CHAIN x2!", "+330", 14},
    {"the same passes give 630 and 1,680 at level 7",
     {"32....", "11.225"}, {"621"}, 7, {{0, keys::Drop}},
     1, {24 + 630 + 1680, 7, 1, 7, 2, 7, 0, 0}, {{2334, 7, 1, 7, 2, 7, 0, 0}},
     "CHAIN x2!", "+2,310", 14},
    {"the well-emptied bonus is earned again by a later drop",
     {"..1...", "..1..."}, {"111", "522", "255"}, 1,
     {{0, keys::Drop}, {400, keys::Drop}, {500, keys::Drop}},
     1, {2170 + 24 + 18 + 90 + 180 + 2000, 11, 3, 6, 2, 1, 1, 1},
     {{2170, 5, 1, 5, 1, 1, 1, 0}, {2194, 5, 2, 5, 1, 1, 1, 0}, {4482, 11, 3, 6, 2, 1, 1, 1}},
     "WELL EMPTIED!", "+270  +2,000", 14},
    {"soft drops score a point a row and lock at once where the column rests",
     {}, {"123"}, 1,
     {{0, keys::Down}, {10, keys::Down}, {20, keys::Down}, {30, keys::Down}, {40, keys::Down},
      {50, keys::Down}, {60, keys::Down}, {70, keys::Down}, {80, keys::Down}, {90, keys::Down},
      {100, keys::Down}, {110, keys::Down}, {120, keys::Down}},
     1, {12, 0, 1, 0, 0, 1, 0, 0}, {{12, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
    {"a gem in row 3 of the spawn column ends the game at the next spawn",
     {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...",
      "..2...", "..1...", "..2...", "..1..."},
     {"345"}, 1, {},
     2, {0, 0, 0, 0, 0, 1, 0, 0}, {}, "", "", 0},
    {"a column left in the spawn zone fills the well, even the last of the day",
     {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...",
      "..2...", "..1...", "..2..."},
     {"345"}, 1, {},
     2, {0, 0, 1, 0, 0, 1, 0, 0}, {{0, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
    {"quit refused, then confirmed through ESC",
     {}, {"123", "456"}, 1,
     {{0, "q"}, {100, "n"}, {200, keys::Drop}, {300, "\x1b"}, {400, "y"}},
     3, {24, 0, 1, 0, 0, 1, 0, 0}, {{24, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
};

TEST_F(Rules, ScriptedGames) {
  for (const TGameCase& c : GameCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    sent.clear();
    MessageShown = false;
    PlayBoard(MakeBoard(c.well, c.pieces, c.startLevel), c.keys);
    EXPECT_EQ(EndState, c.endState);
    EXPECT_EQ(Score, c.end.score);
    EXPECT_EQ(GemsCleared, c.end.gems);
    EXPECT_EQ(ColumnsDropped, c.end.columns);
    EXPECT_EQ(BiggestClear, c.end.biggest);
    EXPECT_EQ(BestChain, c.end.chain);
    EXPECT_EQ(Level, c.end.level);
    EXPECT_EQ(WellEmptied, (c.end.flags & 1) != 0);
    EXPECT_EQ(FlashCleared, (c.end.flags & 2) != 0);
    ASSERT_EQ(columnRecs.size(), c.afterEach.size());
    for (size_t i = 0; i < columnRecs.size(); ++i) {
      const TRecCounters& e = c.afterEach[i];
      EXPECT_EQ(columnRecs[i], ExpectedRec(0, e.score, e.gems, e.columns, e.biggest, e.chain,
                                           e.level, e.flags, e.seconds))
          << "after column " << i + 1;
    }
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(14, 56, 78), PadRight(c.title, 23));
    EXPECT_EQ(screen.Cells(15, 56, 78), PadRight(c.line, 23));
    if (!c.title.empty()) {
      EXPECT_EQ(screen.AttrAt(56, 14), c.titleAttr);
    }
  }
}

}  // namespace
}  // namespace vexil
