// A known local console for tests. The Linux builds draw into a scripted terminal; the Windows
// builds use the real console and skip the test when the process has none (under a plain pipe).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "support/scriptedterminal.h"

namespace vexil {

class TConsoleFixture : public ::testing::Test {
protected:
  // Whole-screen window, cursor 1,1, attribute 7, a blank screen.
  void SetUp() override;
  void TearDown() override;

  // n cells of row y from column x, as the console holds them (n = 0: to the end of the row).
  static std::string Cells(int32_t y, int32_t x = 1, int32_t n = 0);
  // Fills the whole screen with rows of one letter each ("A" on row 1...) in attribute 7.
  static void FillLetters();

#ifndef _WIN32
  TScriptedTerminal Terminal;
#endif
};

}  // namespace vexil
