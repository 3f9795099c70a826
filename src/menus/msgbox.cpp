/*
 * Counted words, the countdown to the next board, a centred prompt box, and the how-to-play
 * screen, shared by the menus. The how-to-play screen combines a fixed table of text with each
 * action's current keys and the BBS's make-up and play-ahead settings.
 */
#include "menus/msgbox.h"

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "play/keys.h"

namespace vexil {

std::string CountText(int32_t n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + PluralWord(n, singular, plural);
}

std::string PluralWord(int32_t n, const std::string& singular, const std::string& plural) {
  return n == 1 ? singular : plural;
}

// Whole hours, then leftover minutes, with seconds dropped: 18420 seconds gives "5h 7m".
std::string NextBoardInText() {
  const int32_t seconds = SecondsToMidnight();
  return std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) + "m";
}

int32_t PromptBox(const std::string& title, const std::vector<std::string>& lines,
                  const std::string& allowed, uint8_t frameAttr) {
  // The width is the title plus 8 or the longest line plus 6, whichever is larger, capped at 76.
  // The height adds 4 for the borders and a blank row above and below the lines.
  int32_t w = int32_t(title.size()) + 8;
  for (const std::string& line : lines)
    if (int32_t(line.size()) + 6 > w) w = int32_t(line.size()) + 6;
  if (w > 76) w = 76;
  const int32_t h = int32_t(lines.size()) + 4;
  // Example: w=40 and five lines (h=9) place the box at column 21, row 8.
  const int32_t x = (80 - w) / 2 + 1;
  const int32_t y = (24 - h) / 2 + 1;
  // Blanks the interior first so nothing under the box shows through.
  for (int32_t row = y; row < y + h; ++row) WriteAt(x, row, 7, CharStr(' ', w));
  DrawBox(x, y, w, h, frameAttr, title, 15);
  for (size_t i = 0; i < lines.size(); ++i)
    WriteAt(x + 3, y + 2 + int32_t(i), 15, CenterText(lines[i], w - 6));
  // Drops keys typed earlier so none of them answers the prompt.
  DrainKeys();
  for (;;) {
    const int32_t k = UpCaseAscii(WaitKey());
    // The k<256 test stops char(k) from turning an extended key code into a byte that matches an
    // allowed letter.
    if (allowed.empty() || (k < 256 && allowed.find(char(k)) != std::string::npos)) return k;
  }
}

namespace {

struct TFixedText {
  int32_t column, row;
  uint8_t attr;
  const char* text;
};

// Fixed text only: the key list on rows 9-17 is written from the bindings at draw time.
constexpr TFixedText HowToPlayTexts[] = {
    {4, 3, 14, "THE IDEA"},
    {4, 4, 7, "One board is dealt every day.  Every player gets exactly the same"},
    {4, 5, 7, "columns of gems in the same order, and the same starting well.  You get"},
    {4, 6, 7, "one try.  Best score wins the day; your scores add up over the month."},
    {4, 8, 14, "YOUR KEYS"},
    {4, 18, 8, "Change them: K on the main menu."},
    {42, 8, 14, "MATCHING AND SCORING"},
    {42, 9, 7, "Line up 3 or more of one colour -"},
    {42, 10, 7, "across, down or diagonal - to clear."},
    {42, 11, 7, "Each gem: 30 x level x chain step."},
    {42, 12, 7, "Gems that fall into a new line make"},
    {42, 13, 7, "a chain, worth x2, x3, x4..."},
    {42, 14, 7, "Magic Jewel: takes every gem of the"},
    {42, 15, 7, "colour it lands on."},
    {42, 16, 7, "Empty well +2,000  Flash gem +3,000"},
    {42, 17, 7, "All columns +1,000, +50/empty row"},
    {42, 18, 7, "Level up every 30 gems; falls faster."},
    {4, 20, 14, "MAKE-UPS AND PLAYING AHEAD"},
};

// Number of actions listed, one per row from 9 to 17, between the "YOUR KEYS" heading and the line
// on row 18.
constexpr int32_t PlayActions = 9;

}  // namespace

void HowToPlayScreen() {
  ClearScreen();
  ShowCursor(false);
  StatusLine(1, 31, "Vexillo", "HOW TO PLAY", PrintableName(CurrentUser));
  for (const TFixedText& t : HowToPlayTexts) WriteAt(t.column, t.row, t.attr, t.text);
  for (int32_t a = 0; a < PlayActions; ++a) {
    const std::string name = ActionNames[a];
    WriteAt(4, 9 + a, 7, name);
    // Cut to 22 characters so the keys end by column 39, clear of the right-hand column at 42.
    WriteAt(18, 9 + a, 15, KeysText(a).substr(0, 22));
  }
  // A make-up window of zero days or less gets the "no make-ups" sentence.
  if (EffectiveMakeupDays > 0)
    WriteAt(4, 21, 7,
            "Missed a day?  Pick it on the calendar and play it late, up to " +
                CountText(EffectiveMakeupDays, "day", "days") + " back.");
  else
    WriteAt(4, 21, 7, "This BBS does not allow make-ups: play each board on its own day.");
  if (EffectivePlayAheadDay > 0) {
    WriteAt(4, 22, 7,
            "Going away?  From the " + Ordinal(EffectivePlayAheadDay) +
                " of each month you can play the rest of that");
    WriteAt(4, 23, 7, "month ahead.  A score played ahead stays sealed until its own day arrives.");
  } else {
    WriteAt(4, 22, 7, "Playing ahead is turned off on this BBS.");
  }
  StatusLine(24, 23, "Vexillo by Mirelbow", "Press any key", VersionText());
  WaitKey();
}

}  // namespace vexil
