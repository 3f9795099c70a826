#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexil {
namespace {

// The keys a stream gives when it all arrives at `now`, the held key taken as the console does.
std::vector<int32_t> Keys(TKeyDecoder& d, const std::string& bytes, int64_t now) {
  std::vector<int32_t> keys;
  for (const char c : bytes) {
    if (const int32_t key = ConsoleKeyStep(d, uint8_t(c), now)) keys.push_back(key);
    if (d.PendingKey != 0) {
      keys.push_back(d.PendingKey);
      d.PendingKey = 0;
    }
  }
  return keys;
}

// The decoder needs neither a terminal nor a clock: the time comes with each step, and a step
// without a byte is where the time-out falls, 50 ms after the ESC.
TEST(KeyDecoder, TheTimeOutFallsOnTheStepThatBringsItsTime) {
  TKeyDecoder d;
  EXPECT_EQ(Keys(d, "\x1b", 1000), std::vector<int32_t>{});
  EXPECT_EQ(KeyStepWaitMs(d, 1010), 40);
  EXPECT_EQ(ConsoleKeyStep(d, NoByte, 1049), 0);
  EXPECT_EQ(d.KeyState, 1);  // still maybe an arrow
  EXPECT_EQ(KeyStepWaitMs(d, 1049), 1);
  EXPECT_EQ(ConsoleKeyStep(d, NoByte, 1050), 27);
  EXPECT_EQ(d.KeyState, 0);
  EXPECT_EQ(KeyStepWaitMs(d, 1050), 1000);
  EXPECT_EQ(ConsoleKeyStep(d, NoByte, 5000), 0);

  // A sequence cut short is dropped at its time-out, counted from its ESC, and gives no key.
  EXPECT_EQ(Keys(d, "\x1b[1", 2000), std::vector<int32_t>{});
  EXPECT_EQ(Keys(d, ";5", 2040), std::vector<int32_t>{});
  EXPECT_EQ(ConsoleKeyStep(d, NoByte, 2050), 0);
  EXPECT_EQ(d.KeyState, 0);
  EXPECT_EQ(Keys(d, "A", 2051), std::vector<int32_t>{'A'});

  // Within the time-out, the pieces give the key of the whole.
  EXPECT_EQ(Keys(d, "\x1b[", 3000), std::vector<int32_t>{});
  EXPECT_EQ(ConsoleKeyStep(d, NoByte, 3049), 0);
  EXPECT_EQ(Keys(d, "6~", 3049), std::vector<int32_t>{256 + 81});
}

}  // namespace
}  // namespace vexil
