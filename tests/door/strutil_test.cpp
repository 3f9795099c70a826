/*
 * Checks the door's text helpers by their outputs: pipe colour codes turned into ANSI sequences,
 * clock and duration texts, masking of control bytes in names, Base64 decoding, backtick-code
 * stripping, and the token splitter and joiners. Each test walks a table of inputs and expected
 * outputs, and puts the input in any failure message.
 */
#include "door/strutil.h"

#include <gtest/gtest.h>

#include "door/ansi.h"
#include "door/attrmirror.h"

namespace vexil {
namespace {

// Only a pipe followed by two hex digits, in either case, is converted. Shorter or non-hex tails
// stay literal. In "|9F" the background 9 loses its top bit and becomes blue 44, the same as
// "|1F".
TEST(PipeCodes, ValidCodesBecomeColourSequencesAndTheRestStays) {
  AttrMirror = 0x07;  // dark foregrounds re-send the mirror's background
  const std::string white = "\x1b[1;37m\x1b[44m";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ab", "ab"},
      {"|0", "|0"},
      {"x|0", "x|0"},
      {"|G1x", "|G1x"},
      {"|0Gx", "|0Gx"},
      {"|ZZ|", "|ZZ|"},
      {"|0A", "\x1b[1;32m\x1b[40m"},
      {"|1F", white},
      {"|1f", white},
      {"|9F", white},  // blink dropped
      {"|07|", "\x1b[0;37m\x1b[40m\x1b[40m|"},
      {"||0A", "|\x1b[1;32m\x1b[40m"},
      {"Hi |1Fthere|0", "Hi " + white + "there|0"},
      {"|1F|1F", white + white},
      {"|FF", "\x1b[1;37m\x1b[47m"},
  };
  for (const Case& c : cases) EXPECT_EQ(PipeCodesToAnsi(c.in), c.out) << c.in;
}

// INT32_MIN has magnitude 2147483648, which does not fit in int32, yet it still splits into 596523
// h 14 min 8 s (596523*3600 + 848). Hours, and minutes in FormatMS, grow past two digits.
TEST(ClockTexts, PartsHaveAtLeastTwoDigitsAndAreNeverCapped) {
  struct Case {
    int32_t seconds;
    const char *hms, *ms, *hm;
  } cases[] = {
      {0, "00:00:00", "00:00", "00:00"},
      {59, "00:00:59", "00:59", "00:00"},
      {61, "00:01:01", "01:01", "00:01"},
      {3661, "01:01:01", "61:01", "01:01"},
      {6000, "01:40:00", "100:00", "01:40"},
      {360000, "100:00:00", "6000:00", "100:00"},
      {-61, "-00:01:01", "-01:01", "-00:01"},
      {INT32_MIN, "-596523:14:08", "-35791394:08", "-596523:14"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatHMS(c.seconds), c.hms) << c.seconds;
    EXPECT_EQ(FormatMS(c.seconds), c.ms) << c.seconds;
    EXPECT_EQ(FormatHM(c.seconds), c.hm) << c.seconds;
  }
  EXPECT_EQ(FormatDuration(90061), "1d 1h 1m 1s");
  EXPECT_EQ(FormatDuration(0), "0d 0h 0m 0s");
}

TEST(TextTools, PrintableNameShowsEveryControlByteAsAQuestionMark) {
  std::string every;
  for (int32_t c = 0; c < 256; ++c) every += char(c);
  const std::string shown = PrintableName(every);
  ASSERT_EQ(shown.size(), every.size());
  for (int32_t c = 0; c < 256; ++c) {
    const bool control = c < 32 || c == 127;
    EXPECT_EQ(shown[size_t(c)], control ? '?' : char(c)) << c;  // code page 437 glyphs stay
  }
  EXPECT_EQ(PrintableName("Zed\x1b[2J\x1b[5;41mNull"), "Zed?[2J?[5;41mNull");
  EXPECT_EQ(PrintableName(""), "");
}

TEST(TextTools, Base64BacktickAndTokens) {
  EXPECT_EQ(Base64DecodeStr("SGVsbG8="), "Hello");
  EXPECT_EQ(Base64DecodeStr("TWFu"), "Man");
  EXPECT_EQ(Base64DecodeStr("TW\r\nFu"), "Man");
  EXPECT_EQ(Base64DecodeStr("/+8="), std::string("\xff\xef"));
  EXPECT_EQ(Base64DecodeStr(""), "");

  struct Case {
    const char *in, *out;
  } strips[] = {{"a`1b", "ab"}, {"a`r4b", "ab"}, {"a`rxyb", "ayb"}, {"a`", "a"},
                {"a`r", "a"},   {"``x", "x"},    {"plain", "plain"}};
  // A backtick removes itself and the next byte, and "`r" removes one byte more. A code cut short
  // at the end simply vanishes.
  for (const Case& c : strips) EXPECT_EQ(StripBacktickCodes(c.in), c.out) << c.in;

  // Slot 0 is always an empty token, so real tokens start at 1. "one two  three" gives {"", one,
  // two, "", three}. Joining from 0 matches joining from 1, and from 5, past the last slot, yields
  // "".
  EXPECT_EQ(SplitTokens("a,,b", ','), TTokens({"", "a", "", "b"}));
  EXPECT_EQ(SplitTokens("", ','), TTokens({"", ""}));
  EXPECT_EQ(SplitTokens(",", ','), TTokens({"", "", ""}));
  const TTokens t = SplitTokens("one two  three", ' ');
  EXPECT_EQ(JoinTokens(t, ' '), "one two  three");
  EXPECT_EQ(JoinTokensFrom(t, '-', 2), "two--three");
  EXPECT_EQ(JoinTokensFrom(t, '-', 4), "three");
  EXPECT_EQ(JoinTokensFrom(t, '-', 5), "");
  EXPECT_EQ(JoinTokensFrom(t, '-', 0), "one-two--three");
}

}  // namespace
}  // namespace vexil
