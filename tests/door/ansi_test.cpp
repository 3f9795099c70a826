/*
 * Tests the ANSI layer on a real console: the byte strings the builders send, how sequences
 * written locally change colours, the cursor, clears, inserted and deleted lines and cursor
 * visibility, sequences split across writes, and the attribute mirror. Each test reads the console
 * back to check the result.
 */
#include "door/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "door/attrmirror.h"
#include "support/consolescreen.h"

namespace vexil {
namespace {

class AnsiLocal : public TConsoleFixture {
protected:
  // The base SetUp runs first, and the ANSI state is started only when the fixture is not skipped,
  // so a skipped case never touches the console.
  void SetUp() override {
    TConsoleFixture::SetUp();
    if (IsSkipped()) return;
    InitAttrMirror();
    InitAnsi();
  }
};

// The mirror is set to 0x1F so a reset caused by a dark foreground shows up as a resent blue
// background (44). For example, AnsiAttr(0x17) sends "0;37m" for dark grey, then the mirror's 44,
// then the attribute's own 44.
TEST_F(AnsiLocal, BuildersSendTheBytesTheCallersTerminalExpects) {
  SetTextAttrMirror(0x1F);
  struct Case {
    std::string got, want;
  } cases[] = {
      // A dark foreground resets everything, so the mirror's background is sent again.
      {AnsiAttr(0x17), "\x1b[0;37m\x1b[44m\x1b[44m"},
      {AnsiAttr(0x1E), "\x1b[1;33m\x1b[44m"},
      {AnsiAttr(0x8C), "\x1b[1;31m\x1b[40m"},  // no blink
      {AnsiForeground(0x1C), "\x1b[1;31m"},       // reduced modulo 16
      {AnsiForeground(4), "\x1b[0;31m\x1b[44m"},
      {AnsiBackground(9), "\x1b[44m"},            // reduced modulo 8
      {AnsiBackground(6), "\x1b[43m"},
      {AnsiAttrSwitch(true), "\x1b[5m"},
      {AnsiAttrSwitch(false), "\x1b[0m\x1b[44m\x1b[1;37m"},
      {AnsiClearScreen(), "\x1b[2J\x1b[1;1f"},
      {AnsiClrEol(), "\x1b[K"},
      {AnsiCursorUp(3), "\x1b[3A"},
      {AnsiCursorDown(255), "\x1b[255B"},
      {AnsiCursorRight(12), "\x1b[12C"},
      {AnsiCursorLeft(0), "\x1b[0D"},
      {AnsiCursorSave() + AnsiCursorRestore(), "\x1b[s\x1b[u"},
      {AnsiGotoXY(80, 25), "\x1b[25;80f"},
      {AnsiGotoX(1), "\x1b[255D"},
      {AnsiGotoX(40), "\x1b[255D\x1b[39C"},
      {AnsiGotoY(1), "\x1b[255A"},
      {AnsiGotoY(2), "\x1b[255A\x1b[1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // With a black mirror, switching blink off resends black and grey after the reset.
  SetTextAttrMirror(0x07);
  EXPECT_EQ(AnsiAttrSwitch(false), "\x1b[0m\x1b[40m\x1b[0;37m\x1b[40m");
}

// Each case starts from a known attribute, then writes the sequence and an X. For example, 0x07
// with "0;1;33;44" gives 07 after the reset, 0F after bright, 0E after yellow and 1E after the
// blue background.
TEST_F(AnsiLocal, GraphicRenditionAppliesItsParametersInOrder) {
  struct Case {
    uint8_t start;
    const char* seq;
    uint8_t want;
  } cases[] = {
      {0x07, "\x1b[0;1;33;44m", 0x1E},
      {0x07, "\x1b[31;5m", 0x84},  // a foreground clears blink: the order matters
      {0x07, "\x1b[5;31m", 0x04},
      {0x1E, "\x1b[7m", 0x61},     // swapped, bright dropped
      {0x1E, "\x1b[7m\x1b[7m", 0x16},
      {0x1E, "\x1b[7m\x1b[27m", 0x16},
      {0x1E, "\x1b[8m", 0x00},
      {0x1E, "\x1b[8m\x1b[28m", 0x1E},
      {0x0E, "\x1b[34m", 0x09},    // brightness stays with a new foreground
      {0x8E, "\x1b[22;25m", 0x06},
      {0x07, "\x1b[1m", 0x0F},
      {0x07, "\x1b[6m", 0x87},
      {0x1E, "\x1b[46m", 0x3E},  // ANSI 6 is the PC's cyan, 3
      {0x1E, "\x1b[m", 0x07},      // no parameter reads as 0
      {0x1E, "\x1b[2;3;4;9;21;23;24;26;29;38;39;48;99m", 0x1E},
      {0x1E, "\x1b[4294967297m", 0x07},  // out of range reads as 0
      {0x1E, "\x1b[00000000000000000000000031m", 0x1C},  // leading zeros are no overflow
  };
  // Only the X moves the cursor, so case n draws its X at column n of row 1.
  int32_t x = 1;
  for (const Case& c : cases) {
    SetTextAttrMirror(c.start);
    AnsiLocalWrite(std::string(c.seq) + "X");
    // Adding 1 skips the ESC byte, so a failure prints a readable sequence.
    EXPECT_EQ(GetAttrMirror(), c.want) << c.seq + 1;
    EXPECT_EQ(ConsoleTextAttr(), c.want) << c.seq + 1;
    // What is drawn next takes the new colour.
    EXPECT_EQ(ConsoleCharAt(x, 1), 'X');
    EXPECT_EQ(ConsoleAttrAt(x, 1), c.want) << c.seq + 1;
    ++x;
  }
}

// Every case starts at window column 5, row 5. A count of 0, an empty count or an overflowing
// count moves one, and an absolute column past the window's 20 is ignored.
TEST_F(AnsiLocal, CursorMovesStayInsideTheTextWindow) {
  ConsoleSetWindow(11, 6, 30, 15);  // 20 columns, 10 rows
  struct Case {
    const char* seq;
    int32_t x, y;  // from column 5, row 5 of the window
  } cases[] = {
      {"\x1b[3A", 5, 2},    {"\x1b[10A", 5, 1},   {"\x1b[A", 5, 4},     {"\x1b[0A", 5, 4},
      {"\x1b[99B", 5, 10},  {"\x1b[2B", 5, 7},    {"\x1b[99C", 20, 5},  {"\x1b[C", 6, 5},
      {"\x1b[99D", 1, 5},   {"\x1b[2E", 1, 7},    {"\x1b[99E", 1, 10},  {"\x1b[9F", 1, 1},
      {"\x1b[7G", 7, 5},    {"\x1b[20G", 20, 5},  {"\x1b[21G", 5, 5},   {"\x1b[H", 1, 1},
      {"\x1b[;5H", 5, 1},   {"\x1b[3;4f", 4, 3},  {"\x1b[0;0H", 1, 1},  {"\x1b[99;99H", 20, 10},
      {"\x1b[2147483647A", 5, 1},                 {"\x1b[2147483647C", 20, 5},
      {"\x1b[2147483648A", 5, 4},  // too big reads as 0, and 0 moves one
      {"\x1b[s\x1b[H\x1b[u", 5, 5}, {"\x1b[6n\x1b[S\x1b[T", 5, 5}, {"\x1b[?25h", 5, 5},
  };
  for (const Case& c : cases) {
    ConsoleGotoXY(5, 5);
    AnsiLocalWrite(c.seq);
    EXPECT_EQ(ConsoleWhereX(), c.x) << c.seq + 1;
    EXPECT_EQ(ConsoleWhereY(), c.y) << c.seq + 1;
  }
  // Text goes on at the cursor, relative to the window.
  AnsiLocalWrite("\x1b[2;3Hok");
  // Window row 2, column 3 lies at screen row 6 + 1 = 7 and column 11 + 2 = 13.
  EXPECT_EQ(Cells(7, 13, 2), "ok");
}

// Each listed sequence leaves the screen alone. Only a bare K (clear to end of line) and 2J clear
// anything.
TEST_F(AnsiLocal, OnlyTheWholeClearSequencesClear) {
  FillLetters();
  ConsoleGotoXY(40, 10);
  for (const char* seq : {"\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[1K", "\x1b[2K", "\x1b[3J"}) {
    AnsiLocalWrite(seq);
    EXPECT_EQ(Cells(10), std::string(80, 'J')) << seq + 1;
    EXPECT_EQ(Cells(1), std::string(80, 'A')) << seq + 1;
  }
  AnsiLocalWrite("\x1b[44m\x1b[K");
  // The clear starts at the cursor's column 40, keeps 39 letters and blanks 41 cells in the new
  // blue background with grey text, 0x17.
  EXPECT_EQ(Cells(10), std::string(39, 'J') + std::string(41, ' '));
  EXPECT_EQ(ConsoleAttrAt(80, 10), 0x17);
  EXPECT_EQ(ConsoleWhereX(), 40);

  ConsoleSetWindow(5, 5, 20, 8);
  AnsiLocalWrite("\x1b[?2J");  // the private mark is ignored: this is a clear
  // The clear covers only the window's columns 5..20 and rows 5..8, then homes the cursor to
  // window 1,1.
  EXPECT_EQ(Cells(5, 1, 24), "EEEE" + std::string(16, ' ') + "EEEE");
  EXPECT_EQ(Cells(8, 1, 24), "HHHH" + std::string(16, ' ') + "HHHH");
  EXPECT_EQ(Cells(9), std::string(80, 'I'));
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

// The window holds rows 3..8, so window row 2 is screen row 4, which holds D.
TEST_F(AnsiLocal, LinesAreInsertedAndDeletedInTheWindow) {
  FillLetters();
  ConsoleSetWindow(1, 3, 80, 8);  // rows C to H
  ConsoleGotoXY(10, 2);          // row D
  AnsiLocalWrite("\x1b[2L");
  // Two blank lines open at row 4 and push D, E and F down to rows 6..8. G and H fall off the
  // window's bottom, and row 9 outside it keeps its I.
  EXPECT_EQ(Cells(4, 1, 1) + Cells(5, 1, 1) + Cells(6, 1, 1) + Cells(7, 1, 1) + Cells(8, 1, 1), "  DEF");
  EXPECT_EQ(Cells(9, 1, 1), "I");
  AnsiLocalWrite("\x1b[M");
  // Deleting one line at row 4 pulls D, E and F up to rows 5..7 and leaves row 8 blank.
  EXPECT_EQ(Cells(4, 1, 1) + Cells(5, 1, 1) + Cells(6, 1, 1) + Cells(7, 1, 1) + Cells(8, 1, 1), " DEF ");
  // Any count, however large, empties the rest of the window and returns.
  AnsiLocalWrite("\x1b[2147483647M");
  EXPECT_EQ(Cells(3, 1, 1) + Cells(4, 1, 1) + Cells(8, 1, 1) + Cells(9, 1, 1), "C  I");
  AnsiLocalWrite("\x1b[999999L");
  EXPECT_EQ(Cells(3, 1, 1) + Cells(4, 1, 1) + Cells(8, 1, 1) + Cells(9, 1, 1), "C  I");
}

TEST_F(AnsiLocal, CursorVisibilityFollowsSequence25) {
  struct Case {
    const char* seq;
    bool visible;
  } cases[] = {{"\x1b[?25l", false}, {"\x1b[?25h", true}, {"\x1b[25l", false},
               {"\x1b[25h", true},   {"\x1b[?7l", true},  {"\x1b[?1049h\x1b[?25l", false},
               {"\x1b[12h", false}};
  // The cases run in order without a reset, so a sequence that is not 25 keeps the previous state.
  // That is why ?7l stays visible and 12h stays hidden.
  for (const Case& c : cases) {
    AnsiLocalWrite(c.seq);
    EXPECT_EQ(ConsoleCursorVisible(), c.visible) << c.seq + 1;
  }
}

TEST_F(AnsiLocal, ASequenceSplitAnywhereActsAsInOnePiece) {
  const std::string text = "ab\x1b[1;33;44mcd\x1b[2;3Hx\x1b[?25l\x1b[7mZ\r\ny";
  SetTextAttrMirror(7);
  AnsiLocalWrite(text);
  const std::string row1 = Cells(1), row2 = Cells(2), row3 = Cells(3);
  const uint8_t attr = GetAttrMirror();
  // Each split point from 1 to size - 1 is written as two calls after the console and the mirror
  // are reset. Every split must match the single write, which shows that a partial sequence is
  // kept between calls.
  for (size_t cut = 1; cut < text.size(); ++cut) {
    ConsoleSetTextAttr(7);
    ConsoleClrScr();
    SetTextAttrMirror(7);
    ConsoleShowCursor(true);
    AnsiLocalWrite(text.substr(0, cut));
    AnsiLocalWrite(text.substr(cut));
    EXPECT_EQ(Cells(1), row1) << cut;
    EXPECT_EQ(Cells(2), row2) << cut;
    EXPECT_EQ(Cells(3), row3) << cut;
    EXPECT_EQ(GetAttrMirror(), attr) << cut;
    EXPECT_FALSE(ConsoleCursorVisible()) << cut;
  }
  EXPECT_EQ(row1.substr(0, 4), "abcd");
  EXPECT_EQ(row2.substr(0, 4), "  xZ");
  EXPECT_EQ(row3.substr(0, 1), "y");
}

TEST_F(AnsiLocal, AnEscNotFollowedByABracketDropsTheNextByte) {
  // The literal is split because "\x1bA" would read A as a further hex digit.
  AnsiLocalWrite("\x1b" "Ax");
  AnsiLocalWrite("\x1b\x1b[31m.");
  // ESC A drops the A. The second ESC of the pair is dropped, so "[31m." prints as text and the
  // colour stays 7.
  EXPECT_EQ(Cells(1, 1, 7), "x[31m. ");
  EXPECT_EQ(GetAttrMirror(), 7);
}

TEST_F(AnsiLocal, TheMirrorFollowsEveryColourChangeOfTheDoor) {
  SetTextAttrMirror(0x1E);
  // Only the foreground changes, so the blue background 1 stays and gives 0x14.
  MirrorTextColor(4);
  EXPECT_EQ(GetAttrMirror(), 0x14);
  MirrorTextColor(0x8C);  // blink comes with the colour
  EXPECT_EQ(GetAttrMirror(), 0x9C);
  EXPECT_EQ(ConsoleTextAttr(), 0x9C);
  MirrorTextBackground(2);
  EXPECT_EQ(GetAttrMirror(), 0xAC);
  EXPECT_EQ(ConsoleTextAttr(), 0xAC);
  MirrorTextBackground(0x0F);  // background colours have three bits
  // Only three bits of 0x0F are kept, so the background is 7 and the blink bit stays, giving 0xFC.
  EXPECT_EQ(GetAttrMirror(), 0xFC);
  // At start-up the mirror takes the console's colour, unless that reads as black on black.
  ConsoleSetTextAttr(0);
  InitAttrMirror();
  EXPECT_EQ(GetAttrMirror(), 7);
  ConsoleSetTextAttr(0x1F);
  InitAttrMirror();
  EXPECT_EQ(GetAttrMirror(), 0x1F);
}

TEST_F(AnsiLocal, ParametersCanBeHandedInDirectly) {
  ConsoleGotoXY(10, 10);
  // AnsiParams is set to a single 0 before 4 and 7 are added. H then takes 4 as the row and 7 as
  // the column.
  AnsiParams.assign(1, 0);
  AddAnsiParam(4);
  AddAnsiParam(7);
  AnsiLocalCommand('H');
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(ConsoleWhereY(), 4);
  AnsiLocalCommand('s');
  // The saved cursor packs the row into the high byte and the column into the low byte.
  EXPECT_EQ(AnsiSavedCursor, 0x0407);
}

}  // namespace
}  // namespace vexil
