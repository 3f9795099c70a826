// Scripted games on the fake clock: a clock that tells its owner when time moves and when it is
// read, and whose waits for input end at the moment the next scripted key arrives; and the
// caller's keys with their moments.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/fakeclock.h"

namespace vexil {

// The caller's keys as their telnet client sends them.
namespace keys {
inline const std::string Left = "\x1b[D";
inline const std::string Right = "\x1b[C";
inline const std::string Up = "\x1b[A";
inline const std::string Down = "\x1b[B";
inline const std::string Drop = " ";
}  // namespace keys

// A fake clock that tells the test when time moves and when it is read, and whose waits for input
// end early at the moment the next scripted key arrives.
class TGameClock : public TFakeClock {
public:
  std::function<void()> OnMoved;  // after time moved
  std::function<void()> OnLook;   // at every read of the time, and before it moves
  // The moment of the next scripted arrival; the largest value when there is none.
  std::function<int64_t()> NextDue;

  int64_t LocalMs() override {
    if (OnLook) OnLook();
    return TFakeClock::LocalMs();
  }
  void Sleep(int32_t ms) override {
    if (OnLook) OnLook();
    TFakeClock::Sleep(ms);
    if (OnMoved) OnMoved();
  }
  // Time passes in steps of at most LookMs, so that whoever watches it through OnMoved (a
  // scripted player looking at the screen) sees the game as often as a person would, however
  // long the program sleeps. A test that stands for minutes with no one watching between its
  // keys may take longer steps: each step looks at the caller's line, a round trip through the
  // emulator's server under wine. The program's own waits still end at their moment.
  int64_t LookMs = 8;
  // How many waits for input the program made.
  int64_t Waits = 0;
  bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) override {
    ++Waits;
    const int64_t end = TFakeClock::LocalMs() + std::max(ms, 0);
    bool idle = false;  // the last step did not move the time
    for (;;) {
      if (wait(0)) return true;
      const int64_t now = TFakeClock::LocalMs();
      if (now >= end) return false;
      const int64_t due = NextDue ? NextDue() : std::numeric_limits<int64_t>::max();
      int64_t step = std::min({LookMs, end - now, std::max<int64_t>(due - now, 0)});
      if (step == 0 && idle) step = 1;
      idle = step == 0;
      Sleep(int32_t(step));
    }
  }
};

// One key (or any bytes) from the caller, in ms from the start of play; no bytes: the caller
// hangs up (where the script's player supports it).
struct TScriptKey {
  int64_t at;
  std::string bytes;
};
using TKeyScript = std::vector<TScriptKey>;

}  // namespace vexil
