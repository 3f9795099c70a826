#include <time.h>

#include "platform/clock.h"

namespace vexil {

namespace {

class TPosixClock : public TClock {
public:
  int64_t LocalMs() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t offset = OffsetAt(ts.tv_sec);
    // 1970-01-01 is day 25569 counted from 1899-12-30.
    return (int64_t(ts.tv_sec) + offset + int64_t(25569) * 86400) * 1000 + ts.tv_nsec / 1000000;
  }
  int32_t UtcOffsetSeconds() override { return OffsetAt(time(nullptr)); }
  void Sleep(int32_t ms) override {
    if (ms <= 0) return;
    timespec req{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&req, &req) != 0) {
    }
  }

private:
  static int32_t OffsetAt(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    return int32_t(local.tm_gmtoff);
  }
};

}  // namespace

TClock& RealClock() {
  // Never destroyed: what runs at exit (the terminal's restore) may have been registered before
  // the clock's first use, and would then run after a clock with static storage was gone.
  static TClock& clock = *new TPosixClock;
  return clock;
}

}  // namespace vexil
