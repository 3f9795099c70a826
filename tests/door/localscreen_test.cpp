/*
 * Tests, on non-Windows builds only, the local screen writer over a console fixture whose SetUp
 * resets the attribute mirror before each test. LocalWriteAt is checked for clipping at column 80
 * and for skipping the bottom-right cell so the screen never scrolls, and for leaving the cursor,
 * window, colour and cursor visibility as they were. Cell reads and writes, the save and restore
 * round trip, and the cursor helpers are checked too.
 */
#include "door/localscreen.h"

#include <gtest/gtest.h>

#include "door/attrmirror.h"
#include "support/consolescreen.h"

namespace vexil {
namespace {

// The Windows builds write the local screen straight into the console buffer; that body and its
// tests belong to the console writer.
#ifndef _WIN32

class LocalScreen : public TConsoleFixture {
protected:
  void SetUp() override {
    TConsoleFixture::SetUp();
    InitAttrMirror();
  }
};

// Rows and columns run from 1 to 80 and 1 to 25. For example, ten characters at (75,25) fill
// columns 75 to 79 and skip (80,25), so 5 are written. Any coordinate out of range writes nothing.
TEST_F(LocalScreen, WritesAreCutAtColumn80AndBeforeTheLastCell) {
  const std::string eighty(80, '#');
  struct Case {
    size_t length;
    uint8_t x, y;
    int32_t written;
  } cases[] = {
      {80, 1, 1, 80}, {80, 1, 24, 80}, {80, 1, 25, 79}, {10, 75, 10, 6}, {10, 75, 25, 5},
      {3, 80, 24, 1}, {3, 80, 25, 0},  {80, 0, 5, 0},   {80, 81, 5, 0},  {80, 1, 0, 0},
      {80, 1, 26, 0},
  };
  for (const Case& c : cases) {
    ConsoleClrScr();
    ConsoleGotoXY(1, 12);
    ConsoleWrite("top");
    LocalWriteAt(eighty.substr(0, c.length), c.x, c.y, 0x1E);
    int32_t count = 0;
    for (int32_t y = 1; y <= 25; ++y) {
      for (int32_t x = 1; x <= 80; ++x) count += LocalCharAt(uint8_t(x), uint8_t(y)) == '#';
    }
    EXPECT_EQ(count, c.written) << int(c.x) << "," << int(c.y);
    if (c.written > 0) {
      EXPECT_EQ(LocalCharAt(c.x, c.y), '#');
      EXPECT_EQ(LocalAttrAt(c.x, c.y), 0x1E);
    }
    // The "top" written at row 12 must stay on row 12, or the screen scrolled.
    EXPECT_EQ(Cells(12, 1, 3), "top") << "the screen scrolled";
  }
}

TEST_F(LocalScreen, AWriteLeavesCursorWindowAndColourAsTheyWere) {
  ConsoleSetWindow(5, 3, 60, 20);
  ConsoleGotoXY(7, 4);
  SetTextAttrMirror(0x1E);
  ConsoleShowCursor(false);

  LocalWriteAt("Status line", 10, 25, 0x4F);

  EXPECT_EQ(Cells(25, 10, 11), "Status line");
  EXPECT_EQ(LocalAttrAt(20, 25), 0x4F);
  const TTextWindow w = ConsoleWindow();
  EXPECT_EQ(w.Left, 5);
  EXPECT_EQ(w.Top, 3);
  EXPECT_EQ(w.Right, 60);
  EXPECT_EQ(w.Bottom, 20);
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(ConsoleWhereY(), 4);
  // The position is window-relative and zero-based, with the row in the high byte: cursor (7,4)
  // gives 3*256+6.
  EXPECT_EQ(LocalCursorPos(), 3 * 256 + 6);
  EXPECT_EQ(ConsoleTextAttr(), 0x1E);
  EXPECT_EQ(GetAttrMirror(), 0x1E);
  EXPECT_FALSE(ConsoleCursorVisible());
  // What the interrupted drawing writes next lands where it would have.
  ConsoleWrite("Z");
  // Window origin (5,3) plus cursor (7,4) puts the next character at absolute (11,6).
  EXPECT_EQ(LocalCharAt(11, 6), 'Z');
  EXPECT_EQ(LocalAttrAt(11, 6), 0x1E);
}

TEST_F(LocalScreen, CellsAreReadRedrawnSavedAndRestored) {
  FillLetters();
  LocalSetAttrAt(3, 2, 0x2F);
  EXPECT_EQ(LocalCharAt(3, 2), 'B');
  EXPECT_EQ(LocalAttrAt(3, 2), 0x2F);
  LocalSetCharAt(3, 2, '*');
  EXPECT_EQ(LocalCharAt(3, 2), '*');
  EXPECT_EQ(LocalAttrAt(3, 2), 0x2F);
  LocalSetCharAt(0, 2, '*');
  LocalSetAttrAt(3, 26, 0x2F);
  // Out-of-range reads give a blank and attribute 7.
  EXPECT_EQ(LocalCharAt(0, 1), ' ');
  EXPECT_EQ(LocalAttrAt(81, 1), 7);
  EXPECT_EQ(LocalCharAt(80, 26), ' ');

  TScreenBuffer saved{};
  SaveScreen(saved);
  // Saved cells are indexed (y-1)*80+(x-1), so [1*80+2] is cell (3,2).
  EXPECT_EQ(saved[1 * 80 + 2].Ch, '*');
  EXPECT_EQ(saved[1 * 80 + 2].Attr, 0x2F);
  EXPECT_EQ(saved[24 * 80 + 78].Ch, 'Y');
  ConsoleClrScr();
  RestoreScreen(saved);
  for (int32_t y = 1; y <= 24; ++y) EXPECT_EQ(Cells(y), y == 2 ? "BB*" + std::string(77, 'B') : std::string(80, char('A' + y - 1)));
  EXPECT_EQ(Cells(25), std::string(79, 'Y') + " ");
  EXPECT_EQ(LocalAttrAt(3, 2), 0x2F);
}

TEST_F(LocalScreen, CursorHelpers) {
  LocalGotoXY(20, 10);
  // LocalGotoXY(20,10) gives (10-1)*256+(20-1).
  EXPECT_EQ(LocalCursorPos(), 9 * 256 + 19);
  LocalCursorOff();
  EXPECT_FALSE(ConsoleCursorVisible());
  LocalCursorOn();
  EXPECT_TRUE(ConsoleCursorVisible());
}

#endif

}  // namespace
}  // namespace vexil
