/*
 * Tests the message-box helpers on the TScreenTest fixture: count and plural wording, the
 * countdown to the next board, the PromptBox frame and its key handling, and the how-to-play
 * screen. Screen-drawing cases run inside Screen, which returns the drawn grid. KeysLater queues
 * keys that arrive once the box is waiting, while the first argument of Sent is typed before the
 * box opens.
 */
#include "menus/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus_fixture.h"
#include "play/keys.h"

namespace vexil {
namespace {

using MessageBox = TScreenTest;

// Only a count of exactly 1 takes the singular word. Zero, negative numbers and the lowest int32_t
// all take the plural, and the lowest value prints in full.
TEST_F(MessageBox, CountTextAndPluralWord) {
  const struct {
    int32_t n;
    const char* text;
  } cases[] = {{1, "1 day"}, {0, "0 days"}, {366, "366 days"}, {-1, "-1 days"}, {30, "30 days"},
               {-2147483647 - 1, "-2147483648 days"}};
  for (const auto& c : cases) EXPECT_EQ(CountText(c.n, "day", "days"), c.text);
  EXPECT_EQ(PluralWord(1, "BBS", "BBSes"), "BBS");
  EXPECT_EQ(PluralWord(2, "BBS", "BBSes"), "BBSes");
  EXPECT_EQ(PluralWord(-1, "BBS", "BBSes"), "BBSes");
}

// The countdown runs in whole seconds to the next midnight, with minutes rounded down. For
// example, 22:58:59 leaves 3,661 s, which is 1h 1m 1s and shows as "1h 1m". Midnight itself counts
// as a full day, "24h 0m".
TEST_F(MessageBox, NextBoardIn) {
  const struct {
    int32_t hour, minute, second, milli;
    const char* text;
  } cases[] = {
      {0, 0, 0, 0, "24h 0m"},      // 86,400 seconds left
      {23, 59, 1, 0, "0h 0m"},     // 59
      {22, 58, 59, 0, "1h 1m"},    // 3,661
      {18, 52, 59, 999, "5h 7m"},  // 18,421: the part second does not count
      {23, 59, 59, 500, "0h 0m"},  // 1
  };
  for (const auto& c : cases) {
    // Only the time of day matters here, so every case uses one fixed date.
    clock.SetLocal(2026, 12, 14, c.hour, c.minute, c.second, c.milli);
    EXPECT_EQ(NextBoardInText(), c.text) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

// As the cases show, the width is the larger of the title + 8 and the longest line + 6, capped at
// 76. The height is the number of lines + 4. The box is placed near the screen's centre, so a
// 21-wide, 7-high box sits at column 30, row 9.
TEST_F(MessageBox, PromptBoxGeometry) {
  const struct {
    std::string title;
    std::vector<std::string> lines;
    int32_t x, y, w, h;
  } cases[] = {
      // 13 + 8 wide: no line is wider than 15.
      {"ALL CAUGHT UP", {"fifteen chars!!", "", "ok"}, 30, 9, 21, 7},
      // A line of 80 makes it 76 wide at column 3.
      {"T", {std::string(80, 'x')}, 3, 10, 76, 5},
      {"ALREADY PLAYED", {"a line of twenty-one!"}, 27, 10, 27, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const TScreenGrid grid = Screen("k", [&] {
      // Filling the screen first proves the box overwrites only its own cells; the columns beside
      // it must still hold '#'.
      OutBuf = "\x1b[1;1H" + std::string(80 * 23, '#');  // something under the box
      KeysLater("k");
      // Letter keys come back upper-cased, so typing 'k' returns 'K'.
      EXPECT_EQ(PromptBox(c.title, c.lines, "", 0x1E), 'K');
    });
    const int32_t right = c.x + c.w - 1, bottom = c.y + c.h - 1;
    EXPECT_EQ(grid.Cells(c.y, c.x, c.x + 1), "\xDA\xC4");
    // The title starts at column x + 2, padded by one space on each side. Its text has attribute
    // 15, while the frame keeps the box's attribute.
    EXPECT_EQ(grid.Cells(c.y, c.x + 2, c.x + 3 + int32_t(c.title.size())), " " + c.title + " ");
    EXPECT_EQ(grid.AttrAt(c.x + 3, c.y), 15);
    EXPECT_EQ(grid.Cells(c.y, right, right), "\xBF");
    EXPECT_EQ(grid.AttrAt(c.x, c.y), 0x1E);
    EXPECT_EQ(grid.Cells(bottom, c.x, right), "\xC0" + std::string(size_t(c.w - 2), '\xC4') + "\xD9");
    // When the box starts at column 1 there is no cell to its left, so an empty string is
    // expected.
    EXPECT_EQ(grid.Cells(c.y, c.x - 1, c.x - 1), c.x > 1 ? "#" : "");
    EXPECT_EQ(grid.Cells(c.y, right + 1, right + 1), right < 80 ? "#" : "");
    // The row under the title and the one above the bottom stay blank inside the frame.
    EXPECT_EQ(grid.Cells(c.y + 1, c.x, right), "\xB3" + std::string(size_t(c.w - 2), ' ') + "\xB3");
    EXPECT_EQ(grid.Cells(bottom - 1, c.x, right), "\xB3" + std::string(size_t(c.w - 2), ' ') + "\xB3");
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const int32_t row = c.y + 2 + int32_t(i);
      // Each body line is centred in the w - 6 columns between the frame's inner margins.
      EXPECT_EQ(grid.Cells(row, c.x + 3, right - 3), CenterText(c.lines[i], c.w - 6)) << i;
      EXPECT_EQ(grid.AttrAt(c.x + 3, row), 15);
      EXPECT_EQ(grid.AttrAt(c.x + 1, row), 7);
    }
  }
}

TEST_F(MessageBox, PromptBoxTakesOnlyItsKeysAndThrowsAwayKeysTypedBefore) {
  // "n" typed before the box is thrown away; of the keys that follow only an allowed one closes
  // it, the arrows included among the others.
  int32_t key = 0;
  Sent("n", [&] {
    // 'x', the up arrow and PgDn are not allowed, so they are skipped. 'y' closes the box and is
    // returned upper-cased.
    KeysLater("x\x1b[A\x1b[6~y");
    key = PromptBox("SURE?", {"Play it?"}, "YN\x1b\r", 0x0E);
  });
  EXPECT_EQ(key, 'Y');
  Sent("", [&] {
    // An ESC with nothing after it that forms a sequence counts as the Escape key itself, which is
    // allowed here.
    KeysLater("\x1b" "q");  // ESC, then a key that is not allowed
    key = PromptBox("SURE?", {"Play it?"}, "YN\x1b\r", 0x0E);
  });
  EXPECT_EQ(key, 27);
  Sent("", [&] {
    KeysLater("\r");
    key = PromptBox("SURE?", {"Play it?"}, "YN\x1b\r", 0x0E);
  });
  EXPECT_EQ(key, 13);

  // With no allowed keys the first key closes it, an arrow too.
  Sent("y", [&] {
    KeysLater("\x1b[B" "z");
    key = PromptBox("ALL CAUGHT UP", {"Nothing left."}, "", 0x0E);
  });
  // The arrow is returned as its decoded key code, not as raw bytes.
  EXPECT_EQ(key, kcDown);
}

TEST_F(MessageBox, HowToPlayScreen) {
  // A long key list for the first action: whatever its names, at most 22 characters show and
  // the scoring column beside it stays whole.
  uint8_t saved[sizeof KeyMap];
  // The key map is copied aside and put back at the end, so later tests see it unchanged.
  std::memcpy(saved, &KeyMap, sizeof saved);
  // Several keys bound to one action give a key list long enough to test the 22-character cut.
  KeyMap[0] = kcRight;
  KeyMap[1] = kcLeft;
  KeyMap[2] = kcPgDn;
  KeyMap[3] = kcHome;
  CurrentUser = "Ann Example";
  const struct {
    int32_t makeup, ahead;
    const char* row21;
    const char* row22;
    const char* row23;
  } cases[] = {
      {1, 22, "Missed a day?  Pick it on the calendar and play it late, up to 1 day back.",
       "Going away?  From the 22nd of each month you can play the rest of that",
       "month ahead.  A score played ahead stays sealed until its own day arrives."},
      {0, 0, "This BBS does not allow make-ups: play each board on its own day.",
       "Playing ahead is turned off on this BBS.", ""},
      {30, 1, "Missed a day?  Pick it on the calendar and play it late, up to 30 days back.",
       "Going away?  From the 1st of each month you can play the rest of that",
       "month ahead.  A score played ahead stays sealed until its own day arrives."},
  };
  for (const auto& c : cases) {
    // Rows 21 to 23 depend on these two settings. A make-up limit of 1 reads "1 day" and a
    // play-ahead day of 22 reads "22nd". When both are 0, fixed sentences replace the text and row
    // 23 stays empty.
    EffectiveMakeupDays = c.makeup;
    EffectivePlayAheadDay = c.ahead;
    const TScreenGrid grid = Screen("x", [] { HowToPlayScreen(); });
    EXPECT_EQ(LineAt(grid, 21), std::string("  ") + c.row21);
    EXPECT_EQ(LineAt(grid, 22), std::string("  ") + c.row22);
    EXPECT_EQ(LineAt(grid, 23), c.row23[0] ? std::string("  ") + c.row23 : std::string());
    EXPECT_EQ(grid.AttrAt(4, 21), 7);
  }

  const TScreenGrid grid = Screen("x", [] { HowToPlayScreen(); });
  EXPECT_EQ(Trimmed(grid, 1), "Vexillo" + std::string(26, ' ') + "HOW TO PLAY" +
                                  std::string(23, ' ') + "Ann Example");
  EXPECT_EQ(grid.AttrAt(1, 1), 31);
  EXPECT_EQ(grid.Cells(3, 4, 11), "THE IDEA");
  EXPECT_EQ(grid.AttrAt(4, 3), 14);
  EXPECT_EQ(LineAt(grid, 4), "  One board is dealt every day.  Every player gets exactly the same");
  EXPECT_EQ(LineAt(grid, 18), "  Change them: K on the main menu.      Level up every 30 gems; falls faster.");
  EXPECT_EQ(grid.AttrAt(4, 18), 8);
  EXPECT_EQ(grid.Cells(20, 4, 29), "MAKE-UPS AND PLAYING AHEAD");
  const char* const names[] = {"Move left", "Move right", "Cycle gems",   "Cycle back", "Soft drop",
                               "Hard drop", "Ghost on/off", "Pause", "Quit board"};
  const char* const scoring[] = {"Line up 3 or more of one colour -", "across, down or diagonal - to clear.",
                                 "Each gem: 30 x level x chain step.", "Gems that fall into a new line make",
                                 "a chain, worth x2, x3, x4...",      "Magic Jewel: takes every gem of the",
                                 "colour it lands on.",               "Empty well +2,000  Flash gem +3,000",
                                 "All columns +1,000, +50/empty row"};
  // The nine actions fill rows 9 to 17. Each name is padded to 14 columns. Its keys are cut to 22
  // characters and padded to 24, filling columns 18 to 41. The scoring text follows from column
  // 41.
  for (int32_t a = 0; a < 9; ++a) {
    const int32_t row = 9 + a;
    EXPECT_EQ(grid.Cells(row, 4, 17), PadRight(names[a], 14)) << a;
    EXPECT_EQ(grid.Cells(row, 18, 41), PadRight(KeysText(a).substr(0, 22), 24)) << a;
    EXPECT_EQ(grid.AttrAt(18, row), 15);
    EXPECT_EQ(LineAt(grid, row).substr(40), scoring[a]) << a;
  }
  EXPECT_EQ(Trimmed(grid, 24).substr(0, 19), "Vexillo by Mirelbow");
  EXPECT_NE(grid.Row(24).find("Press any key"), std::string::npos);
  // The version text ends at column 78, right-aligned on the bottom row.
  EXPECT_EQ(grid.Cells(24, 79 - int32_t(VersionText().size()), 78), VersionText());
  EXPECT_EQ(grid.AttrAt(2, 24), 23);
  // The restore happens only after EXPECT checks, which never abort the test, so it always runs.
  std::memcpy(&KeyMap, saved, sizeof saved);
}

}  // namespace
}  // namespace vexil
