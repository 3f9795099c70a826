/*
 * Tests of the play screen's drawing. The PlayScreenState tests run on the fake clock with no
 * caller. They set the play globals (Well, the falling column, GhostOn, the clock phase) directly,
 * call the draw routines, and read either the display codes that RedrawWell leaves in WellCache or
 * the raw bytes left in OutBuf. The PlayScreen tests run over the loopback connection instead:
 * what is drawn is flushed to the caller and decoded with TScreenGrid, so each check is made
 * against the characters and attributes at screen positions. One test compares step-by-step
 * redraws against a full draw over thousands of random changes.
 */
#include "play/playscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "play_fixture.h"

namespace vexil {
namespace {

using PlayScreenState = TPlayStateTest;

// The display codes drawn, from well row `from` down, one text per row ("." for 0).
std::vector<std::string> Drawn(int32_t from) {
  // Reads WellCache rather than Well, so it shows what the last RedrawWell recorded. The codes are
  // joined by blanks so that two-digit codes stay apart, as in ". 11 . . . .".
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
  // Only the top gem decides PieceIsJewel, so a column must hold three MagicJewel values to count
  // as a jewel.
  Piece = piece;
  PieceIsJewel = piece[0] == MagicJewel;
  PieceActive = true;
  PieceCol = col;
  PieceRow = row;
}

TEST_F(PlayScreenState, FlashGemBlinksOnceEvery1050Ms) {
  Well = MakeWell({"..c..."});
  while (TickPhase(350) % 3 != 0 || NowMs() % 350 != 0) clock.Advance(1);
  // The loop above steps the clock one ms at a time until it sits on a 350 ms boundary whose phase
  // is a multiple of 3. This way the twelve samples, 175 ms apart, start at the beginning of a
  // blink period: code 33 for two samples (350 ms), then 3 for four (700 ms), and the pattern
  // repeats.
  std::string codes;
  for (int32_t t = 0; t < 2100; t += 175) {
    codes += std::to_string(CellDisplayCode(WellCell(15, 2))) + " ";
    clock.Advance(175);
  }
  EXPECT_EQ(codes, "33 33 3 3 3 3 33 33 3 3 3 3 ");
  // Empty cells and plain gems pass through unchanged; only a Flash gem blinks.
  EXPECT_EQ(CellDisplayCode(0), 0);
  EXPECT_EQ(CellDisplayCode(0x05), 5);
}

TEST_F(PlayScreenState, FallingColumnAndItsGhost) {
  // The three floor rows (13 to 15) as drawn when no ghost is shown.
  const std::vector<std::string> empty(3, ". . . . . .");
  // Eleven rows in column 2 fill rows 5 to 15, so a column at row 1 (gems in rows -1, 0 and 1)
  // lands with its gems in rows 2 to 4. The ghost's gem in row 2 is not drawn, leaving 15 and 16
  // in rows 3 and 4.
  const std::vector<std::string> tower5 = {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...",
                                           "..1...", "..2...", "..1...", "..2...", "..1..."};
  std::vector<std::string> tower4 = tower5;
  // One more row raises the stack's top to row 4, directly under a column whose bottom gem is in
  // row 3, so the ghost would overlap the column itself.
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
    // Only rows 0 to 6 are compared; the falling column and any ghost lie within them.
    top.resize(7);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(Drawn(13), c.floor);
  }
}

TEST_F(PlayScreenState, MagicJewelCyclesItsColours) {
  GhostOn = true;
  Falling({7, 7, 7}, 3, 8);
  while (TickPhase(110) % 6 != 0 || NowMs() % 110 != 0) clock.Advance(1);
  // The loop above aligns the clock to a 110 ms step whose phase is a multiple of 6, so the three
  // gems show 21, 22 and 23. After five more steps, the top gem shows 21+5=26 and the middle gem
  // wraps to 21+(1+5)%6=21.
  RedrawWell();
  EXPECT_EQ(Drawn(6)[0], ". . . 21 . .");
  EXPECT_EQ(Drawn(7)[0], ". . . 22 . .");
  EXPECT_EQ(Drawn(8)[0], ". . . 23 . .");
  // The well is empty and GhostOn is set, yet the floor row stays empty.
  EXPECT_EQ(Drawn(15)[0], ". . . . . .");  // no ghost for a Magic Jewel
  clock.Advance(110 * 5);
  RedrawWell();
  EXPECT_EQ(Drawn(6)[0], ". . . 26 . .");
  EXPECT_EQ(Drawn(7)[0], ". . . 21 . .");
}

// What a redraw puts out, taken from the output buffer.
std::string TakeOut() {
  // Swapping empties OutBuf, so each call returns only what was drawn since the previous one. In
  // this fixture nothing is sent on to a caller.
  std::string out;
  out.swap(OutBuf);
  return out;
}

TEST_F(PlayScreenState, RedrawsLeaveTheWellAsAFullDrawWould) {
  // A fixed seed makes every run replay the same 3000 steps.
  std::mt19937 rng(5);
  auto pick = [&](uint32_t n) { return int32_t(rng() % n); };
  TScreenGrid shown;  // the caller's screen, fed with every redraw
  InvalidateWell();
  for (int32_t step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    for (int32_t changes = pick(3); changes > 0; --changes) {
      uint8_t cell = uint8_t(pick(7));
      // A nonzero cell gets the Flash bit about one time in eight.
      if (cell != 0 && pick(8) == 0) cell |= FlashBit;
      WellCell(pick(WellRows), pick(WellCols)) = cell;
    }
    if (pick(4) == 0) {
      const bool jewel = pick(4) == 0;
      Falling(jewel ? TPiece{7, 7, 7}
                    : TPiece{uint8_t(1 + pick(6)), uint8_t(1 + pick(6)), uint8_t(1 + pick(6))},
              pick(WellCols), pick(WellRows));
      PieceActive = pick(6) != 0;
      GhostOn = pick(5) != 0;
    }
    // Codes 100 to 102 are written straight to the screen and the cache, outside the well's
    // contents, so the next redraw has to correct cells whose cache disagrees with the well.
    if (pick(20) == 0) DrawWellCell(pick(WellRows), pick(WellCols), uint8_t(100 + pick(3)));
    // Advances of up to 299 ms move the blink and colour-cycle phases between redraws.
    clock.Advance(pick(300));
    RedrawWell();
    shown.Feed(TakeOut());
    // The same well drawn whole on a blank screen, the module left as it was.
    const auto cache = WellCache;
    const int32_t attr = CurAttr;
    CurAttr = -1;  // the blank screen's colour is not known
    InvalidateWell();
    RedrawWell();
    TScreenGrid full;
    full.Feed(TakeOut());
    WellCache = cache;
    CurAttr = attr;
    // Screen rows 2 to 17 and columns 32 to 49 cover the well: 16 rows of six cells, each cell
    // three characters wide.
    for (int32_t y = 2; y <= 17; ++y) {
      ASSERT_EQ(shown.Cells(y, 32, 49), full.Cells(y, 32, 49)) << y;
      for (int32_t x = 32; x <= 49; ++x) ASSERT_EQ(shown.AttrAt(x, y), full.AttrAt(x, y)) << x << " " << y;
    }
  }
}

TEST_F(PlayScreenState, AMagicJewelsColourStepSendsItsMiddleCharacters) {
  GhostOn = true;
  Falling({7, 7, 7}, 3, 8);
  // The first redraw draws the whole jewel, and TakeOut discards it, so the next output holds only
  // the 110 ms colour step.
  RedrawWell();
  TakeOut();
  clock.Advance(110);
  RedrawWell();
  const std::string out = TakeOut();
  EXPECT_EQ(std::count(out.begin(), out.end(), 'H'), 3);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\xE8'), 3);
  EXPECT_EQ(out.find('\xDE'), std::string::npos);
  // Rows 8 to 10 of column 42: three cursor moves, three colours, three characters.
  EXPECT_EQ(out.size(), 7 + 7 + 8 + 3 * AttrSgr(0x1F).size() + 3);
}

TEST_F(PlayScreenState, StatisticsAndNextBoxSendOnlyWhatChanged) {
  Board = MakeBoard({}, {"123", "456", "153", "777"});
  BoardHasFlash = true;
  DrawPlayScreen();
  DrawGameStats();
  DrawNextBox(false);
  TakeOut();
  DrawGameStats();
  DrawNextBox(false);
  EXPECT_EQ(TakeOut(), "") << "nothing changed";
  Score = 1234;
  DrawGameStats();
  // The value goes out as a single move to row 4, column 5, followed by attribute 15 and "1,234"
  // padded to the 20-column field.
  EXPECT_EQ(TakeOut(), "\x1b[4;5H" + AttrSgr(15) + PadRight("1,234", 20));
  DrawScore();
  // DrawGameStats has already recorded the new score, so DrawScore finds nothing left to send.
  EXPECT_EQ(TakeOut(), "");
  // The next two columns one on: of the six gems only the middle one of the second place, a 5
  // both times, stays.
  NextIndex = 1;
  TScreenGrid screen;
  DrawNextBox(false);
  // The first place changes from 123 to 456 and the second from 456 to 153. Only the 5 stays, so
  // five gems are redrawn, each after its own cursor move.
  const std::string next = TakeOut();
  EXPECT_EQ(std::count(next.begin(), next.end(), 'H'), 5);
  // A fresh play screen forgets what was shown: everything goes out again.
  DrawPlayScreen();
  TakeOut();
  DrawGameStats();
  DrawNextBox(false);
  screen.Feed(TakeOut());
  EXPECT_EQ(screen.Cells(4, 5, 9), "1,234");
  // All four of the board's columns are counted as left.
  EXPECT_EQ(screen.Cells(16, 5, 10), "4 of 4");
  EXPECT_EQ(screen.Cells(18, 56, 64), "FLASH GEM");
  // Next-box gems use the same three-character looks as well cells of codes 4 and 3, the top of
  // 456 and the bottom of 153.
  EXPECT_EQ(screen.Cells(4, 60, 62), "\xDE\xE9\xDD");
  EXPECT_EQ(screen.Cells(6, 66, 68), "\xDE\xF0\xDD");
}

#ifdef VEXIL_GAMES_OVER_SOCKETS

class PlayScreen : public TPlayTest {
protected:
  // Bytes RedrawWell sends now.
  std::string Redraw() {
    // OutBuf is cleared first so the returned bytes are only this redraw's; FlushOut then sends
    // them, so Screen() includes them.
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
  // Well column 4 begins at screen column 32+4*3=44, and well row r lies on screen row r+2.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    DrawWellCell(c.row, 4, c.code);
    // DrawWellCell keeps the code it drew, even for codes that draw as blank, such as 7 and 40.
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
  // The column moves from rows 3-5 to rows 4-6. Row 3 becomes empty and rows 4, 5 and 6 each
  // change gem, so four cells are redrawn.
  const std::string moved = Redraw();
  // The column one row lower: its four cells drawn, each after one cursor move.
  TScreenGrid screen = Screen();
  // Screen row 5 is well row 3, now empty; screen row 8 is well row 6, now the bottom gem 3.
  EXPECT_EQ(screen.Cells(5, 38, 40), " \xFA ");
  EXPECT_EQ(screen.Cells(8, 38, 40), "\xDE\xF0\xDD");
  EXPECT_EQ(std::count(moved.begin(), moved.end(), 'H'), 4);
  EXPECT_EQ(Redraw(), "");

  // After the pause box, one redraw shows the whole well again and nothing of the box.
  DrawWellOverlay("P A U S E D", "P to resume");
  // The pause box covers the well, and this single redraw must repaint every cell under it.
  Redraw();
  screen = Screen();
  for (int32_t r = 0; r < WellRows; ++r) {
    const std::string row = screen.Cells(r + 2, 32, 49);
    EXPECT_EQ(row.find('\xB0'), std::string::npos) << r;
    EXPECT_EQ(row.find('P'), std::string::npos) << r;
  }
  // Screen row 17 is the floor row "123456".
  EXPECT_EQ(screen.Cells(17, 32, 49), "\xDE\xFE\xDD\xDE*\xDD\xDE\xF0\xDD\xDE\xE9\xDD\xDE+\xDD\xDEx\xDD");
  EXPECT_EQ(screen.Cells(4, 32, 49), std::string(18, ' '));
  // Screen row 6 is well row 4, which holds the top gem of the column that moved down.
  EXPECT_EQ(screen.Cells(6, 32, 49), " \xFA  \xFA \xDE\xFE\xDD \xFA  \xFA  \xFA ");
}

TEST_F(PlayScreen, StatsPanel) {
  // Sixty columns make the bar's 20 places worth three columns each.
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
  // A game played ahead replaces the rank with the sealed date in attribute 8.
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
  // A best chain of 1 shows as "-", also in attribute 8.
  EXPECT_EQ(screen.Cells(13, 5, 24), PadRight("-", 20));
  EXPECT_EQ(screen.AttrAt(5, 13), 8);
  EXPECT_EQ(screen.Cells(19, 56, 78), PadRight("Cleared! +3,000", 23));
  EXPECT_EQ(screen.AttrAt(56, 19), 10);
}

TEST_F(PlayScreen, NextBoxShowsTheNextTwoColumns) {
  Board = MakeBoard({}, {"123", "456", "777"});
  const struct {
    int32_t next;
    // NextIndex 1 shows 456 and the jewel; at 2 only the jewel is left, and at 3 both places are
    // blank.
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
  // Passing true blanks both places even though columns remain.
  DrawNextBox(true);
  EXPECT_EQ(Screen().Cells(4, 60, 68), std::string(9, ' '));
}

TEST_F(PlayScreen, MessageLinesAndTheirTime) {
  ShowGameMessage("A TITLE LONGER THAN TWENTY-THREE", "+1,234", 14);
  EXPECT_TRUE(MessageShown);
  // The message stays 2200 ms from now. The 14 given is the title's attribute; the line under it
  // takes 15.
  EXPECT_EQ(MessageUntil, NowMs() + 2200);
  TScreenGrid screen = Screen();
  // The title is cut to the 23 columns from 56 to 78, and column 79 stays blank.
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

TEST_F(PlayScreen, TheFrame) {
  Board = MakeBoard({}, {"123"});
  DrawPlayScreen();
  TScreenGrid screen = Screen();
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "Mon Dec 14, 2026  \xFA  Classic", "Tess Tester"));
  EXPECT_EQ(screen.AttrAt(1, 1), 0x1F);
  for (int32_t row = 2; row <= 18; ++row) {
    // The walls are blank on rows 2 and 3, take a top edge on row 4 and a body from row 5. Row 18
    // is the 22-column floor.
    const std::string wall = row < 4 ? "  " : row == 4 ? "\xDC\xDC" : "\xB2\xB2";
    if (row < 18) {
      EXPECT_EQ(screen.Cells(row, 30, 31), wall) << row;
      EXPECT_EQ(screen.Cells(row, 50, 51), wall) << row;
    }
    if (row >= 4) {
      EXPECT_EQ(screen.AttrAt(30, row), 8) << row;
      EXPECT_EQ(screen.AttrAt(51, row), 8) << row;
    }
  }
  EXPECT_EQ(screen.Cells(18, 30, 51), std::string(22, '\xB2'));
  const struct {
    int32_t row;
    const char* label;
  } labels[] = {{3, "SCORE"},        {6, "GEMS"},          {9, "LEVEL"},
                {12, "BEST CHAIN"},  {15, "COLUMNS LEFT"}, {19, "RANK ON THIS BOARD"}};
  for (const auto& l : labels) {
    EXPECT_EQ(screen.Cells(l.row, 5, 4 + int32_t(strlen(l.label))), l.label);
    EXPECT_EQ(screen.AttrAt(5, l.row), 3) << l.label;
  }
  // The NEXT box with its title and the divider between the two places.
  EXPECT_EQ(screen.Cells(3, 56, 73), "\xDA\xC4 NEXT " + std::string(9, '\xC4') + "\xBF");
  EXPECT_EQ(screen.AttrAt(56, 3), 3);
  EXPECT_EQ(screen.AttrAt(59, 3), 11);
  for (int32_t row = 4; row <= 6; ++row)
    EXPECT_EQ(screen.Cells(row, 56, 73),
              "\xB3" + std::string(8, ' ') + "\xFA" + std::string(7, ' ') + "\xB3");
  EXPECT_EQ(screen.AttrAt(65, 5), 8);
  EXPECT_EQ(screen.Cells(7, 56, 73), "\xC0" + std::string(16, '\xC4') + "\xD9");
  EXPECT_EQ(screen.Cells(9, 56, 68), "SCORE TO BEAT");
  EXPECT_EQ(screen.AttrAt(56, 9), 3);
  EXPECT_EQ(screen.Cells(21, 56, 78), std::string(23, ' ')) << "no Rush notice";
  EXPECT_EQ(screen.Cells(24, 1, 79),
            StatusRow("", "Left/Right Move  Up Cycle  Down Soft  Space Drop  G Ghost  P Pause  "
                          "Q Quit", "", 79));
  EXPECT_EQ(screen.AttrAt(1, 24), 0x17);
  // Drawing the frame marks the whole well as undrawn, so the next RedrawWell sends every cell.
  EXPECT_EQ(WellCache[0], dcUndrawn);

  Board.Kind = bkRush;
  Board.StartLevel = 7;
  DrawPlayScreen();
  screen = Screen();
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "Mon Dec 14, 2026  \xFA  Rush", "Tess Tester"));
  // Only a Rush board shows this notice and its starting level.
  EXPECT_EQ(screen.Cells(21, 56, 63), "RUSH DAY");
  EXPECT_EQ(screen.AttrAt(56, 21), 12);
  EXPECT_EQ(screen.Cells(22, 56, 72), "Starts at level 7");
  EXPECT_EQ(screen.AttrAt(56, 22), 8);
}

TEST_F(PlayScreen, ScoreToBeatInItsThreeForms) {
  Board = MakeBoard({}, {"123"});
  const struct {
    const char* name;
    bool ahead;
    std::vector<int32_t> scores;
    std::string leader, bbs;
    std::string row10, row11, row12;
    uint8_t attr10;
  } cases[] = {
      {"first in", false, {}, "", "", "You are first in!", "", "", 8},
      {"a leader", false, {5000, 100}, "Zed", "", "Zed", "5,000", "", 15},
      {"a leader of the league, the name cut", false, {1234567}, std::string(30, 'N'),
       "Gem Palace", std::string(23, 'N'), "1,234,567", "Gem Palace", 15},
      {"played ahead", true, {5000}, "Zed", "", "Sealed until Dec 14", "", "", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedAhead = c.ahead;
    ScoresToBeat = c.scores;
    LeaderName = c.leader;
    LeaderBBSName = c.bbs;
    DrawPlayScreen();
    const TScreenGrid screen = Screen();
    // The three lines hold at most 23 columns each, so a 30-character leader name keeps 23.
    EXPECT_EQ(screen.Cells(10, 56, 78), PadRight(c.row10, 23));
    EXPECT_EQ(screen.AttrAt(56, 10), c.attr10);
    EXPECT_EQ(screen.Cells(11, 56, 78), PadRight(c.row11, 23));
    EXPECT_EQ(screen.Cells(12, 56, 78), PadRight(c.row12, 23));
    EXPECT_EQ(screen.AttrAt(56, 11), c.row11.empty() ? 7 : 14);
    EXPECT_EQ(screen.AttrAt(56, 12), c.row12.empty() ? 7 : 8);
  }
}

TEST_F(PlayScreen, NamesNeverDrawAndALongOneGivesUpTheTitleBar) {
  // A caller's name of 30 characters, escape sequences among them, on a Rush day: the centre text
  // stays whole, the name is cut one blank after it, and every control byte shows as "?".
  CurrentUser = "Tess\x1b[2J\x1b[5;41mTester Q Public";
  ASSERT_EQ(CurrentUser.size(), 30u);
  Board = MakeBoard({}, {"123"}, 7, bkRush);
  ScoresToBeat = {5000};
  LeaderName = "Zed\x1b[2J\x1b[1;1HNull";
  LeaderBBSName = "Gem\x1b[5;41mPalace";
  DrawPlayScreen();
  const std::string bytes = OutBuf;
  const TScreenGrid screen = Screen();
  // The centre text is 25 columns wide and starts at (80-25)/2=27, ending at index 51. The 26 kept
  // characters of the name start at 80-26-1=53, leaving a single blank at 52.
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "Mon Dec 14, 2026  \xFA  Rush",
                                     "Tess?[2J?[5;41mTester Q Pu"));
  EXPECT_EQ(screen.Cells(10, 56, 78), PadRight("Zed?[2J?[1;1HNull", 23));
  EXPECT_EQ(screen.Cells(12, 56, 78), PadRight("Gem?[5;41mPalace", 23));
  // Every control byte in the names became "?", so none of their sequences reach the caller.
  EXPECT_EQ(bytes.find("\x1b[5;41m"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2J"), bytes.rfind("\x1b[2J")) << "one clear, the screen's own";
}

TEST_F(PlayScreen, KeyLegendOfTheCallersOwnKeys) {
  const struct {
    const char* name;
    std::vector<std::vector<uint16_t>> firstKeys;  // {action, slot 1, slot 2} to set
    std::string legend;
  } cases[] = {
      {"keys, a name of the second slot and an action without keys",
       {{0, 'J', 0}, {1, 0, 'L'}, {2, kcIns, 0}, {4, 0, 0}, {5, 13, 0}, {8, 27, 'Q'}},
       "J/L Move  Ins Cycle  - Soft  Enter Drop  G Ghost  P Pause  #27 Quit"},
      {"cut to 77 characters",
       {{0, kcRight, 0}, {1, ' ', 0}, {2, 13, 0}, {4, kcRight, 0}, {5, ' ', 0}, {6, 13, 0},
        {7, kcRight, 0}, {8, ' ', 0}},
       std::string("Right/Space Move  Enter Cycle  Right Soft  Space Drop  Enter Ghost  Right "
                   "Pause  Space Quit").substr(0, 77)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys are reset before each case so that one case's bindings do not carry into the next.
    SetDefaultKeys(KeyMap);
    // Actions 0 and 1 share the Move label. An empty first slot falls back to the second slot
    // ("L"), an action with no keys shows "-", and key 27 shows by its number.
    for (const auto& k : c.firstKeys) SetActionKeys(KeyMap, k[0], k[1], k[2], 0, 0);
    DrawKeyLegend();
    const TScreenGrid screen = Screen();
    // The 77-character legend is centred on 79 columns, starting at (79-77)/2=1.
    EXPECT_EQ(screen.Cells(24, 1, 79), StatusRow("", c.legend, "", 79));
    EXPECT_EQ(screen.AttrAt(79, 24), 0x17);
  }
}

TEST_F(PlayScreen, PreviewCellLooks) {
  const struct {
    uint8_t cell;
    const char* look;
    uint8_t attr;
  } cases[] = {{0, "\xFA", 8},    {1, "\xFE", 12}, {4, "\xFE", 9},  {6, "\xFE", 11},
               {0x83, "*", 15},   {0x80, "*", 15}, {7, "\xFA", 8},  {0x0F, "\xFA", 8}};
  for (const auto& c : cases) {
    DrawPreviewCell(10, 5, c.cell);
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(5, 10, 10), c.look) << int(c.cell);
    EXPECT_EQ(screen.AttrAt(10, 5), c.attr) << int(c.cell);
  }
}

#endif  // VEXIL_GAMES_OVER_SOCKETS

}  // namespace
}  // namespace vexil
