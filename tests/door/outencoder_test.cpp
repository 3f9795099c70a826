#include "door/outencoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "support/screengrid.h"

namespace vexil {
namespace {

class OutEncoder : public ::testing::Test {
protected:
  void SetUp() override {
    InitOutEncoder();
    OutBuf.clear();
    CurAttr = -1;
  }
  void TearDown() override {
    OutBuf.clear();
    CurAttr = -1;
    InitOutEncoder();
  }
  // What the screen layer's calls in `draw` send.
  template <typename F>
  std::string Sent(F draw) {
    draw();
    std::string piece;
    piece.swap(OutBuf);
    return EncodeOutput(piece);
  }
};

// The same characters in the same colours; where a cursor shows, it stands in the same place.
bool SameScreen(const TScreenGrid& a, const TScreenGrid& b, std::string& where,
                bool cursorShown = false) {
  for (int32_t y = 1; y <= 25; ++y)
    for (int32_t x = 1; x <= 80; ++x)
      if (a.Cells(y, x, x) != b.Cells(y, x, x) || a.AttrAt(x, y) != b.AttrAt(x, y)) {
        where = "column " + std::to_string(x) + ", row " + std::to_string(y);
        return false;
      }
  if (cursorShown && a.X() <= 80 && (a.X() != b.X() || a.Y() != b.Y())) {
    where = "the cursor";
    return false;
  }
  return true;
}

TEST_F(OutEncoder, ColoursGoAsWhatChanged) {
  const struct {
    uint8_t from, to;
    const char* sent;
  } cases[] = {
      {0x07, 0x0F, "\x1b[1m"},              // bright on
      {0x0C, 0x0E, "\x1b[33m"},             // the foreground alone
      {0x0C, 0x4F, "\x1b[37;41m"},          // foreground and background, brightness kept
      {0x07, 0x17, "\x1b[44m"},             // the background alone
      {0x0F, 0x07, "\x1b[0;37;40m"},        // bright off: a reset, and the whole colour
      {0x8C, 0x0C, "\x1b[0;1;31;40m"},      // blink off: the same
      {0x0C, 0x8C, "\x1b[5m"},              // blink on
      {0x8C, 0x8E, "\x1b[33;5m"},           // blink said again after a foreground
      {0x8C, 0x9C, "\x1b[44m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.to));
    SetUp();
    Sent([&] { WriteAt(1, 1, c.from, "a"); });
    EXPECT_EQ(Sent([&] { WriteAt(2, 1, c.to, "b"); }), std::string(c.sent) + "b");
  }
}

TEST_F(OutEncoder, CursorMovesAreTheShortestAndUnchangedCellsStayUnsent) {
  // Unknown at first: the layer's own sequences.
  EXPECT_EQ(Sent([] {
              ShowCursor(false);
              WriteAt(10, 5, 7, "abcdef");
            }),
            "\x1b[?25l\x1b[5;10H\x1b[0;37;40mabcdef");
  const struct {
    const char* name;
    int32_t x, y;
    const char* text;
    const char* sent;
  } cases[] = {
      {"the same cells again: nothing", 10, 5, "abcdef", ""},
      {"one changed cell inside: a move back", 12, 5, "X", "\x1b[4DX"},
      {"the one known cell between: written again", 14, 5, "Y", "dY"},
      {"four cells back", 10, 5, "Zb", "\x1b[5DZ"},
      {"four cells to skip: a move is as short", 15, 5, "W", "\x1b[4CW"},
      {"down a row", 16, 6, "Q", "\x1b[BQ"},
      {"far: absolute", 70, 20, "R", "\x1b[20;70HR"},
      {"up and left", 65, 19, "S", "\x1b[A\x1b[6DS"},
      {"two cells back: backspaces", 64, 19, "T", "\b\bT"},
  };
  // Each case starts where the one before left the cursor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sent([&] { WriteAt(c.x, c.y, 7, c.text); }), c.sent);
  }
  // Cells written twice in one piece go once, as they end up.
  EXPECT_EQ(Sent([] {
              WriteAt(1, 10, 7, "xxxx");
              WriteAt(1, 10, 7, "ab");
            }),
            "\x1b[10;1Habxx");
  // A shown cursor is left where the layer's output leaves it.
  EXPECT_EQ(Sent([] {
              ShowCursor(true);
              WriteAt(1, 10, 7, "abxxyy");
              GotoXY(2, 10);
            }),
            "\b\b\x1b[?25hxxyy\x1b[5D");
}

TEST_F(OutEncoder, ACellStillToSendIsWrittenInPassingAndAgainInItsColour) {
  Sent([] {
    ShowCursor(false);
    WriteAt(1, 1, 7, "a");
  });
  // "c" first, passing over the cell of "B" in the colour in force; then "B" in its own, which
  // spares turning bright off again.
  EXPECT_EQ(Sent([] {
              WriteAt(2, 1, 0x0E, "B");
              WriteAt(3, 1, 7, "c");
            }),
            "Bc\b\b\x1b[1;33mB");
}

TEST_F(OutEncoder, WhatItDoesNotFollowGoesAsItIsFromWhereItExpects) {
  Sent([] {
    ShowCursor(false);
    WriteAt(5, 5, 0x0E, "ab");
  });
  Sent([] { WriteAt(1, 1, 7, "c"); });
  // A control byte: the cursor and colour are brought back first, then the piece as it is.
  OutBuf = "\x1b[3;3H" "d\r\ne";
  std::string piece;
  piece.swap(OutBuf);
  EXPECT_EQ(EncodeOutput(piece), "\x1b[3;3Hd\r\ne");
  // Nothing on the screen is known afterwards: the same cell goes again.
  EXPECT_EQ(Sent([] { WriteAt(3, 3, 7, "d"); }), "\x1b[3;3Hd");
  // Another writer next: the cursor and colour the layer left, then nothing is known.
  Sent([] { WriteAt(40, 2, 0x1F, "x"); });
  Sent([] {
    GotoXY(1, 1);
    SetAttr(7);
  });
  EXPECT_EQ(HandOverOutput(), "\x1b[1;1H\x1b[0;37;40m");
  EXPECT_EQ(HandOverOutput(), "");
  EXPECT_EQ(Sent([] { WriteAt(40, 2, 0x1F, "x"); }), "\x1b[2;40H\x1b[1;44mx");
}

TEST_F(OutEncoder, ClearingAndTheLastColumn) {
  Sent([] {
    ShowCursor(false);
    WriteAt(1, 1, 0x1F, "a");
  });
  // The clear goes in the colour the layer set; every cell is then drawn again.
  EXPECT_EQ(Sent([] {
              ClearScreen();
              WriteAt(1, 1, 0x1F, "a");
            }),
            "\x1b[0;37;40m\x1b[2J\x1b[1;1H\x1b[1;44ma");
  // After the last column terminals differ on the cursor: the next move is absolute.
  Sent([] { WriteAt(79, 3, 7, "yz"); });
  EXPECT_EQ(Sent([] { WriteAt(1, 4, 7, "q"); }), "\x1b[4;1Hq");
  // The screen's last cell may scroll it: as it is.
  OutBuf = "\x1b[25;80H" "w";
  std::string piece;
  piece.swap(OutBuf);
  EXPECT_EQ(EncodeOutput(piece), "\x1b[25;80Hw");
}

// The layer's output ends just past the last column of a row, or where a clear left the cursor,
// while the encoder last wrote elsewhere: whoever writes next after the hand-over (and the
// layer's own output that goes as it is) starts where the layer's own bytes would have left the
// terminal. Just past the last column that is the terminal's own affair: a terminal waiting to
// wrap treats what comes next otherwise than one already on the next row.
TEST_F(OutEncoder, TheNextWriterStartsWhereTheLayersOwnOutputLeftTheTerminal) {
  const auto endsPastRow5 = [] {
    ShowCursor(false);
    ClearScreen();
    WriteAt(10, 10, 7, "A");
    WriteAt(76, 5, 7, "WXYZ!");
  };
  const auto endsPastRow24 = [] {
    ShowCursor(false);
    WriteAt(1, 25, 0x1F, "z");
    WriteAt(71, 24, 0x1F, "0123456789");
  };
  const struct {
    const char* name;
    std::vector<std::function<void()>> pieces;
    const char* foreign;
    const char* handOver;  // the bytes of the hand-over, where they are the point
    bool cursorShows = false;  // after the last piece, before the hand-over
  } cases[] = {
      {"text after the last column of row 5", {endsPastRow5}, "Hi", "\x1b[5;80H!"},
      {"a new line after it", {endsPastRow5}, "\r\nHi", nullptr},
      {"a move back after it", {endsPastRow5}, "\x1b[3DHi", nullptr},
      {"row 24", {endsPastRow24}, "Hi", nullptr},
      {"row 24, then a piece that sets only a colour", {endsPastRow24, [] { SetAttr(0x4E); }},
       "Hi", nullptr},
      {"then a piece of the layer's that goes as it is",
       {endsPastRow5, [] { AppendOut("Hi\r\n"); }},
       "!",
       nullptr},
      {"a shown cursor", {endsPastRow24, [] { ShowCursor(true); }}, "", nullptr, true},
      {"a clear alone, with the cursor left elsewhere",
       {[] {
          ShowCursor(false);
          WriteAt(1, 1, 7, "c");
          GotoXY(40, 12);
          AppendOut("\x1b[2J");
        }},
       "Hi", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TScreenGrid plain, encoded;
    for (const auto& draw : c.pieces) {
      draw();
      std::string piece;
      piece.swap(OutBuf);
      plain.Feed(piece);
      encoded.Feed(EncodeOutput(piece));
    }
    if (c.cursorShows) {
      EXPECT_EQ(encoded.X(), plain.X());
      EXPECT_EQ(encoded.Y(), plain.Y());
    }
    const std::string handOver = HandOverOutput();
    if (c.handOver) {
      EXPECT_EQ(handOver, c.handOver);
    }
    encoded.Feed(handOver);
    plain.Feed(c.foreign);
    encoded.Feed(c.foreign);
    std::string where;
    EXPECT_TRUE(SameScreen(plain, encoded, where)) << where;
    EXPECT_EQ(encoded.X(), plain.X());
    EXPECT_EQ(encoded.Y(), plain.Y());
  }
}

// Many pieces of random writes: after each, the terminal fed the encoded bytes shows what the
// one fed the layer's own bytes shows.
TEST_F(OutEncoder, RandomPiecesShowTheSameScreen) {
  uint32_t rng = 0x5EED1234u;
  auto next = [&](uint32_t n) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng % n;
  };
  TScreenGrid plain, encoded;
  const uint8_t attrs[] = {0x07, 0x08, 0x0F, 0x0C, 0x4F, 0x1F, 0x17, 0x8C, 0x8E, 0x70, 0x5F, 0x0E};
  bool cursorShown = true;
  for (int32_t round = 0; round < 400; ++round) {
    const int32_t writes = int32_t(next(12));
    for (int32_t w = 0; w < writes; ++w) {
      const int32_t x = 1 + int32_t(next(80)), y = 1 + int32_t(next(24));
      std::string text;
      for (uint32_t k = next(6); k > 0; --k) text += char("ab \xDE\xDD\xFA*"[next(7)]);
      if (next(50) == 0) ClearScreen();
      if (next(40) == 0) {
        cursorShown = next(2) == 0;
        ShowCursor(cursorShown);
      }
      WriteAt(x, y, attrs[next(sizeof attrs)], text);
      // Now and then the cursor is left elsewhere.
      if (next(8) == 0) GotoXY(1 + int32_t(next(80)), 1 + int32_t(next(24)));
    }
    // Now and then more cells than are ordered one by one: whole rows in mixed colours.
    if (next(20) == 0)
      for (int32_t row = 1 + int32_t(next(18)), last = row + 5; row <= last; ++row)
        for (int32_t x = 1; x <= 80; x += 4) WriteAt(x, row, attrs[next(sizeof attrs)], "\xDE*\xDD ");
    std::string piece;
    piece.swap(OutBuf);
    plain.Feed(piece);
    encoded.Feed(EncodeOutput(piece));
    std::string where;
    ASSERT_TRUE(SameScreen(plain, encoded, where, cursorShown))
        << "round " << round << " at " << where;
  }
}

}  // namespace
}  // namespace vexil
