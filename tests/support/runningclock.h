// A clock for tests that runs: it starts at a chosen local time and moves on with the real time,
// optionally faster, so that dates stay fixed while deadlines and time-outs still pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

namespace vexil {

class TRunningClock : public TClock {
public:
  // Local time startMs (milliseconds since 1899-12-30) now; speed real milliseconds pass as
  // speed milliseconds of this clock.
  explicit TRunningClock(int64_t startMs, int32_t speed = 1)
      : base_(startMs), speed_(speed < 1 ? 1 : speed), origin_(std::chrono::steady_clock::now()) {}

  int64_t LocalMs() override {
    const auto real = std::chrono::steady_clock::now() - origin_;
    return base_ + std::chrono::duration_cast<std::chrono::milliseconds>(real).count() * speed_;
  }
  int32_t UtcOffsetSeconds() override { return 0; }
  void Sleep(int32_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms / speed_));
  }
  // Moves the clock on without waiting.
  void Advance(int64_t ms) { base_ += ms; }

  static int64_t LocalMsOf(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                           int32_t minute = 0, int32_t second = 0) {
    return int64_t(CivilToDayNumber(year, month, day)) * MsPerDay +
           ((int64_t(hour) * 60 + minute) * 60 + second) * 1000;
  }

private:
  int64_t base_;
  int64_t speed_;
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace vexil
