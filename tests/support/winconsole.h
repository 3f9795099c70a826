// A test harness hands a Windows test program a pipe as its standard output even when the
// process has a console (wine under a pty does): point the standard output handle at the
// console, so the console code under test finds it. The test report keeps going to the pipe, as
// the C runtime took its own handle at start. Nothing happens elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// True when the standard output handle is a console (now).
bool AttachConsoleOutput();

// Puts one key press (down and up) into the console's input, as the keyboard would; false
// without a console. A character key has ch, an extended one ch 0 and its scan code.
bool PressConsoleKey(uint16_t virtualKey, uint16_t scanCode, char ch);

// The n characters of the console from column x of row y (1-based). On Windows read in one call
// where it can: cell by cell, a screen read back is two thousand round trips, each a trip through
// the wine server when the tests run under wine. Elsewhere, or when that read fails, cell by cell.
std::string ConsoleCellsAt(int32_t x, int32_t y, int32_t n);

// Before any test runs, so the console is taken with the right handle.
inline const bool ConsoleOutputAttached = AttachConsoleOutput();

}  // namespace vexil
