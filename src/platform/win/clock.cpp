#include <windows.h>

#include "platform/clock.h"

namespace vexil {

namespace {

class TWinClock : public TClock {
public:
  int64_t LocalMs() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int64_t day = CivilToDayNumber(st.wYear, st.wMonth, st.wDay);
    return day * MsPerDay +
           ((int64_t(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
  }
  int32_t UtcOffsetSeconds() override {
    TIME_ZONE_INFORMATION tz;
    const DWORD mode = GetTimeZoneInformation(&tz);
    LONG bias = tz.Bias;
    if (mode == TIME_ZONE_ID_DAYLIGHT) bias += tz.DaylightBias;
    else if (mode == TIME_ZONE_ID_STANDARD) bias += tz.StandardBias;
    return -int32_t(bias) * 60;
  }
  void Sleep(int32_t ms) override {
    if (ms > 0) ::Sleep(DWORD(ms));
  }
};

}  // namespace

TClock& RealClock() {
  // Never destroyed: a procedure that runs at exit may have been registered before the clock's
  // first use, and would then run after a clock with static storage was gone.
  static TClock& clock = *new TWinClock;
  return clock;
}

}  // namespace vexil
