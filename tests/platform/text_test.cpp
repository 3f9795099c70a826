/*
 * Tests the text helpers: NumberOr reads a whole 32-bit number after leading spaces or tabs and an
 * optional sign, giving the fallback for any other text or an out-of-range value; ReadWholeNumber
 * also bounds the value; the case folds change ASCII letters only.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vexil {
namespace {

TEST(Text, WholeNumbersAsEveryLineReaderTakesThem) {
  const struct {
    std::string text;
    int32_t value;  // NumberOr with the fallback 99
  } cases[] = {
      {"42", 42},           {"  \t-7", -7},           {"+5", 5},
      {"007", 7},           {"", 99},                 {"  ", 99},
      {"-", 99},            {"+", 99},                {"5 ", 99},   // nothing after the digits
      {"5x", 99},           {"0x10", 99},             {"1.5", 99},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", 99},
      {"-2147483649", 99},  {"99999999999999999999999", 99}, {"\n5", 99},
  };
  // The quoted text is printed with each failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(NumberOr(c.text, 99), c.value) << '"' << c.text << '"';

  int64_t v = 0;
  EXPECT_TRUE(ReadWholeNumber("-9223372036854775808", INT64_MIN, INT64_MAX, v));
  EXPECT_EQ(v, INT64_MIN);
  // Leaves v at 18, the upper bound itself, so the refusals below show they leave it alone.
  EXPECT_TRUE(ReadWholeNumber("18", 0, 18, v));
  EXPECT_FALSE(ReadWholeNumber("19", 0, 18, v));
  EXPECT_FALSE(ReadWholeNumber("-1", 0, 18, v));
  EXPECT_EQ(v, 18);  // a refused text leaves the value alone
}

TEST(Text, CaseFoldsTouchAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("door32.sys \xE9z"), "DOOR32.SYS \xE9Z");
  EXPECT_EQ(LowerAscii("SoCKeT \xC9"), "socket \xC9");
  EXPECT_EQ(UpCaseAscii('q'), 'Q');
  EXPECT_EQ(UpCaseAscii('{'), '{');
  // A byte above 127 passes through unchanged.
  EXPECT_EQ(UpCaseAscii(0xE9), 0xE9);
}

}  // namespace
}  // namespace vexil
