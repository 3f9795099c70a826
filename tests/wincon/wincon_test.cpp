#include "wincon/wincon.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/winconsole.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vexil {
namespace {

class WinCon : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef _WIN32
    GTEST_SKIP() << "the Linux builds write the local screen through the terminal";
#else
    InitConsole();
    InitWinCon();
    if (!ConsoleAvailable()) GTEST_SKIP() << "no console (the standard streams are no terminal)";
    ConsoleSetWindow(1, 1, 80, 25);
    ConsoleSetTextAttr(0x07);
    ConsoleClrScr();
    // Where the interpreter left off: a cursor and a colour of its own.
    ConsoleGotoXY(10, 5);
    ConsoleSetTextAttr(0x1A);
#endif
  }

#ifdef _WIN32
  // The whole 80x25 screen in one read: characters and attributes, row by row.
  static void ReadScreen(std::string& chars, std::string& attrs) {
    CHAR_INFO cells[25 * 80];
    SMALL_RECT area{0, 0, 79, 24};
    chars.assign(2000, '?');
    attrs.assign(2000, '?');
    if (!ReadConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), cells, COORD{80, 25}, COORD{0, 0},
                            &area))
      return;
    for (size_t i = 0; i < 2000; ++i) {
      chars[i] = cells[i].Char.AsciiChar;
      attrs[i] = char(cells[i].Attributes & 0xFF);
    }
  }
#endif

  static std::string Cells(int32_t y, int32_t from, int32_t to) {
    return ConsoleCellsAt(from, y, to - from + 1);
  }
};

TEST_F(WinCon, WritesCutAtColumn80AndNothingOutsideTheScreen) {
  const struct {
    std::string text;
    int32_t x, y;
    int32_t from, to;  // the cells that must change, on row y (none when from > to)
  } cases[] = {
      {"0123456789", 75, 10, 75, 80},  // cut to 6
      {"AB", 80, 3, 80, 80},           // column 80 takes one character
      {std::string(80, 'R'), 1, 25, 1, 80},  // row 25 to its last cell, nothing scrolls
      {std::string(90, 'L'), 1, 24, 1, 80},
      {"x", 0, 7, 1, 0},
      {"x", 81, 7, 1, 0},
      {"x", 1, 0, 1, 0},
      {"x", 1, 26, 1, 0},
      {"", 5, 7, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    ConsoleSetTextAttr(0x07);
    ConsoleClrScr();
    LocalWriteAt(c.text, uint8_t(c.x), uint8_t(c.y), 0x4E);
#ifdef _WIN32
    std::string chars, attrs;
    ReadScreen(chars, attrs);
    for (int32_t y = 1; y <= 25; ++y) {
      for (int32_t x = 1; x <= 80; ++x) {
        const bool written = y == c.y && x >= c.from && x <= c.to;
        const size_t i = size_t((y - 1) * 80 + (x - 1));
        ASSERT_EQ(chars[i], written ? c.text[size_t(x - c.x)] : ' ') << x << "," << y;
        ASSERT_EQ(uint8_t(attrs[i]), written ? 0x4E : 0x07) << x << "," << y;
      }
    }
#endif
  }
}

TEST_F(WinCon, LeavesCursorWindowAndColourAlone) {
  ConsoleSetWindow(1, 1, 80, 24);
  ConsoleGotoXY(10, 5);
  ConsoleSetTextAttr(0x1A);
  LocalWriteAt("\xFE status \xFE", 1, 25, 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 10);
  EXPECT_EQ(ConsoleWhereY(), 5);
  EXPECT_EQ(ConsoleTextAttr(), 0x1A);
  const TTextWindow window = ConsoleWindow();
  EXPECT_EQ(window.Bottom, 24);

  // What the interpreter writes next goes on where it was, in its colour.
  ConsoleWrite("next");
  EXPECT_EQ(Cells(5, 10, 13), "next");
  EXPECT_EQ(ConsoleAttrAt(10, 5), 0x1A);
  EXPECT_EQ(Cells(25, 1, 10), "\xFE status \xFE");
  EXPECT_EQ(ConsoleAttrAt(1, 25), 0x1E);
  ConsoleSetWindow(1, 1, 80, 25);
}

}  // namespace
}  // namespace vexil
