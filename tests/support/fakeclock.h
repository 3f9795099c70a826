// The test clock: a TClock whose time stands still until the test moves it, and the scope that
// installs it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace vexil {

// A clock for tests: time stands still until Set/Advance, and Sleep advances it instead of
// waiting.
class TFakeClock : public TClock {
public:
  explicit TFakeClock(int64_t localMs = 0, int32_t utcOffsetSeconds = 0)
      : ms_(localMs), offset_(utcOffsetSeconds) {}
  int64_t LocalMs() override { return ms_; }
  int32_t UtcOffsetSeconds() override { return offset_; }
  void Sleep(int32_t ms) override {
    if (ms > 0) ms_ += ms;
    slept_ += ms > 0 ? ms : 0;
  }

  bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) override {
    if (wait(std::min(ms, SettleMs))) return true;
    Sleep(ms);
    return wait(0);
  }

  // Real time a wait is given before the clock jumps over it. A wait for room to write to a
  // peer that reads nothing (a socket, a terminal) needs it: bytes the system is still moving
  // make room late, and room seen only after a jump would count as progress at its end.
  int32_t SettleMs = 0;

  void Set(int64_t localMs) { ms_ = localMs; }
  void SetLocal(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                int32_t second = 0, int32_t milli = 0) {
    ms_ = int64_t(CivilToDayNumber(year, month, day)) * MsPerDay +
          ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + milli;
  }
  void Advance(int64_t ms) { ms_ += ms; }
  void SetUtcOffset(int32_t seconds) { offset_ = seconds; }
  // Total milliseconds the program slept through this clock.
  int64_t Slept() const { return slept_; }

private:
  int64_t ms_;
  int32_t offset_;
  int64_t slept_ = 0;
};

// Installs a fake clock for the lifetime of a scope.
class TScopedClock {
public:
  explicit TScopedClock(TClock& clock) { SetClock(&clock); }
  ~TScopedClock() { SetClock(nullptr); }
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;
};

}  // namespace vexil
