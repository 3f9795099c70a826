#include "play/playscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play_fixture.h"

namespace vexil {
namespace {

using PlayScreenState = TPlayStateTest;

// The display codes drawn, from well row `from` down, one text per row ("." for 0).
std::vector<std::string> Drawn(int32_t from) {
  std::vector<std::string> rows;
  for (int32_t r = from; r < WellRows; ++r) {
    std::string row;
    for (int32_t c = 0; c < WellCols; ++c) {
      const uint8_t code = WellCache[size_t(r * WellCols + c)];
      row += code == 0 ? std::string(".") : std::to_string(code);
      if (c + 1 < WellCols) row += ' ';
    }
    rows.push_back(row);
  }
  return rows;
}

// A falling column at a place, as the rules leave one.
void Falling(const TPiece& piece, int32_t col, int32_t row) {
  Piece = piece;
  PieceIsJewel = piece[0] == MagicJewel;
  PieceActive = true;
  PieceCol = col;
  PieceRow = row;
}

TEST_F(PlayScreenState, FlashGemBlinksOnceEvery1050Ms) {
  Well = MakeWell({"..c..."});
  while (TickPhase(350) % 3 != 0 || NowMs() % 350 != 0) clock.Advance(1);
  std::string codes;
  for (int32_t t = 0; t < 2100; t += 175) {
    codes += std::to_string(CellDisplayCode(WellCell(15, 2))) + " ";
    clock.Advance(175);
  }
  EXPECT_EQ(codes, "33 33 3 3 3 3 33 33 3 3 3 3 ");
  EXPECT_EQ(CellDisplayCode(0), 0);
  EXPECT_EQ(CellDisplayCode(0x05), 5);
}

TEST_F(PlayScreenState, FallingColumnAndItsGhost) {
  const std::vector<std::string> empty(3, ". . . . . .");
  const std::vector<std::string> tower5 = {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...",
                                           "..1...", "..2...", "..1...", "..2...", "..1..."};
  std::vector<std::string> tower4 = tower5;
  tower4.push_back("..2...");
  const struct {
    const char* name;
    std::vector<std::string> well;
    TPiece piece;
    int32_t col, row;
    bool ghost;
    std::vector<std::string> top, floor;  // drawn rows 0 to 6, and 13 to 15
  } cases[] = {
      {"ghost where the column lands", {}, {1, 2, 3}, 1, 3, true,
       {". . . . . .", ". 1 . . . .", ". 2 . . . .", ". 3 . . . .", ". . . . . .",
        ". . . . . .", ". . . . . ."},
       {". 11 . . . .", ". 12 . . . .", ". 13 . . . ."}},
      {"ghost reaching into the spawn zone shows its rows from 3 on", tower5, {4, 5, 6}, 2, 1,
       true,
       {". . 5 . . .", ". . 6 . . .", ". . . . . .", ". . 15 . . .", ". . 16 . . .",
        ". . 1 . . .", ". . 2 . . ."},
       {". . 1 . . .", ". . 2 . . .", ". . 1 . . ."}},
      {"no ghost when it is off", {}, {1, 2, 3}, 1, 3, false,
       {". . . . . .", ". 1 . . . .", ". 2 . . . .", ". 3 . . . .", ". . . . . .",
        ". . . . . .", ". . . . . ."},
       empty},
      {"no ghost under a resting column", tower4, {4, 5, 6}, 2, 3, true,
       {". . . . . .", ". . 4 . . .", ". . 5 . . .", ". . 6 . . .", ". . 1 . . .",
        ". . 2 . . .", ". . 1 . . ."},
       {". . 2 . . .", ". . 1 . . .", ". . 2 . . ."}},
      // (and no ghost: the fit test keeps all three rows inside the well)
      {"a column half above the top shows its visible gem", {}, {1, 2, 3}, 4, 0, true,
       {". . . . 3 .", ". . . . . .", ". . . . . .", ". . . . . .", ". . . . . .",
        ". . . . . .", ". . . . . ."},
       empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Well = MakeWell(c.well);
    GhostOn = c.ghost;
    Falling(c.piece, c.col, c.row);
    RedrawWell();
    std::vector<std::string> top = Drawn(0);
    top.resize(7);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(Drawn(13), c.floor);
  }
}

TEST_F(PlayScreenState, MagicJewelCyclesItsColours) {
  GhostOn = true;
  Falling({7, 7, 7}, 3, 8);
  while (TickPhase(110) % 6 != 0 || NowMs() % 110 != 0) clock.Advance(1);
  RedrawWell();
  EXPECT_EQ(Drawn(6)[0], ". . . 21 . .");
  EXPECT_EQ(Drawn(7)[0], ". . . 22 . .");
  EXPECT_EQ(Drawn(8)[0], ". . . 23 . .");
  EXPECT_EQ(Drawn(15)[0], ". . . . . .");  // no ghost for a Magic Jewel
  clock.Advance(110 * 5);
  RedrawWell();
  EXPECT_EQ(Drawn(6)[0], ". . . 26 . .");
  EXPECT_EQ(Drawn(7)[0], ". . . 21 . .");
}

#ifdef VEXIL_GAMES_OVER_SOCKETS

class PlayScreen : public TPlayTest {
protected:
  // Bytes RedrawWell sends now.
  std::string Redraw() {
    OutBuf.clear();
    RedrawWell();
    std::string out = OutBuf;
    FlushOut();
    return out;
  }
};

TEST_F(PlayScreen, WellCellLooks) {
  const struct {
    int32_t row;
    uint8_t code;
    const char* chars;
    uint8_t attrs[3];
  } cases[] = {
      {1, 0, "   ", {7, 7, 7}},
      {3, 0, " \xFA ", {8, 8, 8}},
      {5, 1, "\xDE\xFE\xDD", {12, 0x4F, 12}},
      {5, 2, "\xDE*\xDD", {14, 0x6F, 14}},
      {5, 3, "\xDE\xF0\xDD", {10, 0x2F, 10}},
      {5, 4, "\xDE\xE9\xDD", {9, 0x1F, 9}},
      {5, 5, "\xDE+\xDD", {13, 0x5F, 13}},
      {5, 6, "\xDEx\xDD", {11, 0x3F, 11}},
      {5, 13, " \xFE ", {2, 2, 2}},
      {5, 22, "\xDE\xE8\xDD", {15, 0x6F, 15}},
      {5, 36, "\xDE*\xDD", {15, 0x7F, 15}},
      {5, 100, "\xDE*\xDD", {15, 0x7F, 15}},
      {5, 101, "\xFA*\xFA", {14, 14, 14}},
      {5, 102, "\xB1\xB1\xB1", {8, 8, 8}},
      {5, 7, "   ", {7, 7, 7}},
      {5, 40, "   ", {7, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    DrawWellCell(c.row, 4, c.code);
    EXPECT_EQ(WellCache[size_t(c.row * WellCols + 4)], c.code);
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(c.row + 2, 44, 46), c.chars);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(screen.AttrAt(44 + k, c.row + 2), c.attrs[k]) << k;
  }
  // A Magic Jewel as a gem of its own, and the Flash bit ignored.
  DrawGem(10, 20, MagicJewel);
  DrawGem(20, 20, 0x84);
  const TScreenGrid screen = Screen();
  EXPECT_EQ(screen.Cells(20, 10, 12), "\xDE\xE8\xDD");
  EXPECT_EQ(screen.AttrAt(11, 20), 0x5F);
  EXPECT_EQ(screen.Cells(20, 20, 22), "\xDE\xE9\xDD");
}

TEST_F(PlayScreen, OnlyChangedCellsAreDrawn) {
  Well = MakeWell({"123456"});
  GhostOn = false;
  Falling({1, 2, 3}, 2, 5);
  EXPECT_NE(Redraw(), "");
  EXPECT_EQ(Redraw(), "");  // a quiet tick sends nothing
  PieceRow = 6;
  const std::string moved = Redraw();
  // The column one row lower: its four cells drawn, each after one cursor move.
  TScreenGrid screen = Screen();
  EXPECT_EQ(screen.Cells(5, 38, 40), " \xFA ");
  EXPECT_EQ(screen.Cells(8, 38, 40), "\xDE\xF0\xDD");
  EXPECT_EQ(std::count(moved.begin(), moved.end(), 'H'), 4);
  EXPECT_EQ(Redraw(), "");

  // After the pause box, one redraw shows the whole well again and nothing of the box.
  DrawWellOverlay("P A U S E D", "P to resume");
  Redraw();
  screen = Screen();
  for (int32_t r = 0; r < WellRows; ++r) {
    const std::string row = screen.Cells(r + 2, 32, 49);
    EXPECT_EQ(row.find('\xB0'), std::string::npos) << r;
    EXPECT_EQ(row.find('P'), std::string::npos) << r;
  }
  EXPECT_EQ(screen.Cells(17, 32, 49), "\xDE\xFE\xDD\xDE*\xDD\xDE\xF0\xDD\xDE\xE9\xDD\xDE+\xDD\xDEx\xDD");
  EXPECT_EQ(screen.Cells(4, 32, 49), std::string(18, ' '));
  EXPECT_EQ(screen.Cells(6, 32, 49), " \xFA  \xFA \xDE\xFE\xDD \xFA  \xFA  \xFA ");
}

TEST_F(PlayScreen, StatsPanel) {
  Board = MakeBoard({}, std::vector<std::string>(60, "123"));
  const struct {
    int32_t dropped, score;
    std::vector<int32_t> toBeat;
    std::string bar, rank;
  } cases[] = {
      {59, 0, {}, std::string(1, '\xFE') + std::string(19, '\xFA'), "#1 of 1"},
      {60, 500, {500, 400}, std::string(20, '\xFA'), "#1 of 3"},  // equal ranks ahead
      {0, 499, {500, 400}, std::string(20, '\xFE'), "#2 of 3"},
      {30, 501, {500, 400}, std::string(10, '\xFE') + std::string(10, '\xFA'), "#1 of 3"},
      {1, 0, {1, 1, 1}, std::string(20, '\xFE'), "#4 of 4"},
  };
  for (const auto& c : cases) {
    ColumnsDropped = c.dropped;
    Score = c.score;
    ScoresToBeat = c.toBeat;
    DrawGameStats();
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(17, 5, 24), c.bar) << c.dropped;
    EXPECT_EQ(screen.Cells(20, 5, 24), PadRight(c.rank, 20)) << c.dropped;
    EXPECT_EQ(screen.Cells(16, 5, 24),
              PadRight(std::to_string(60 - c.dropped) + " of 60", 20));
  }

  Score = 1234567;
  GemsCleared = 42;
  Level = 12;
  BestChain = 3;
  PlayedAhead = true;
  BoardHasFlash = true;
  DrawGameStats();
  TScreenGrid screen = Screen();
  EXPECT_EQ(screen.Cells(4, 5, 24), PadRight("1,234,567", 20));
  EXPECT_EQ(screen.Cells(7, 5, 24), PadRight("42", 20));
  EXPECT_EQ(screen.Cells(10, 5, 24), PadRight("12", 20));
  EXPECT_EQ(screen.Cells(13, 5, 24), PadRight("x3", 20));
  EXPECT_EQ(screen.Cells(20, 5, 24), PadRight("Sealed until Dec 14", 20));
  EXPECT_EQ(screen.AttrAt(5, 20), 8);
  EXPECT_EQ(screen.Cells(18, 56, 64), "FLASH GEM");
  EXPECT_EQ(screen.Cells(19, 56, 78), PadRight("Still buried", 23));
  BestChain = 1;
  FlashCleared = true;
  DrawGameStats();
  screen = Screen();
  EXPECT_EQ(screen.Cells(13, 5, 24), PadRight("-", 20));
  EXPECT_EQ(screen.AttrAt(5, 13), 8);
  EXPECT_EQ(screen.Cells(19, 56, 78), PadRight("Cleared! +3,000", 23));
  EXPECT_EQ(screen.AttrAt(56, 19), 10);
}

TEST_F(PlayScreen, NextBoxShowsTheNextTwoColumns) {
  Board = MakeBoard({}, {"123", "456", "777"});
  const struct {
    int32_t next;
    std::string left, right;  // the top gems' middle characters, blank when no column
  } cases[] = {{1, "\xE9", "\xE8"}, {2, "\xE8", " "}, {3, " ", " "}};
  for (const auto& c : cases) {
    NextIndex = c.next;
    DrawNextBox(false);
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(4, 61, 61), c.left) << c.next;
    EXPECT_EQ(screen.Cells(4, 67, 67), c.right) << c.next;
  }
  NextIndex = 0;
  DrawNextBox(true);
  EXPECT_EQ(Screen().Cells(4, 60, 68), std::string(9, ' '));
}

TEST_F(PlayScreen, MessageLinesAndTheirTime) {
  ShowGameMessage("A TITLE LONGER THAN TWENTY-THREE", "+1,234", 14);
  EXPECT_TRUE(MessageShown);
  EXPECT_EQ(MessageUntil, NowMs() + 2200);
  TScreenGrid screen = Screen();
  EXPECT_EQ(screen.Cells(14, 56, 79), "A TITLE LONGER THAN TWE ");
  EXPECT_EQ(screen.Cells(15, 56, 78), PadRight("+1,234", 23));
  EXPECT_EQ(screen.AttrAt(56, 14), 14);
  EXPECT_EQ(screen.AttrAt(56, 15), 15);
  ClearGameMessage();
  EXPECT_FALSE(MessageShown);
  screen = Screen();
  EXPECT_EQ(screen.Cells(14, 56, 78), std::string(23, ' '));
  EXPECT_EQ(screen.Cells(15, 56, 78), std::string(23, ' '));
}

#endif  // VEXIL_GAMES_OVER_SOCKETS

}  // namespace
}  // namespace vexil
