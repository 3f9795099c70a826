/*
 * Each test gets a blank console, attached on Linux to the fixture's scripted terminal. Tests can
 * read cells back or paint a letter pattern to inspect.
 */
#include "support/consolescreen.h"

#include "support/winconsole.h"

namespace vexil {

void TConsoleFixture::SetUp() {
#ifndef _WIN32
  // Attached before InitConsole, so the console starts up drawing into Terminal.
  SetTerminalIo(&Terminal);
#endif
  InitConsole();
  if (!ConsoleAvailable()) GTEST_SKIP() << "no console in this process";
  ConsoleSetTextAttr(7);
  ConsoleClrScr();
  ConsoleShowCursor(true);
  ConsoleFlush();
}

void TConsoleFixture::TearDown() {
#ifndef _WIN32
  SetTerminalIo(nullptr);
#endif
}

std::string TConsoleFixture::Cells(int32_t y, int32_t x, int32_t n) {
  // n = 0 runs to the last column; with a width of 80 and x = 5 that is 76 cells.
  if (n == 0) n = ConsoleWidth - x + 1;
  return ConsoleCellsAt(x, y, n);
}

void TConsoleFixture::FillLetters() {
  const TTextWindow w = ConsoleWindow();
  // The whole screen is opened for the fill, and the caller's window is put back afterwards.
  ConsoleSetWindow(1, 1, ConsoleWidth, ConsoleHeight);
  ConsoleSetTextAttr(7);
  for (int32_t y = 1; y <= ConsoleHeight; ++y) {
    ConsoleGotoXY(1, y);
    // The last cell of the screen would scroll it.
    ConsoleWrite(std::string(y == ConsoleHeight ? 79 : 80, char('A' + y - 1)));
  }
  ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
}

}  // namespace vexil
