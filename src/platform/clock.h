// The one clock of the program. Every read of the local date and time and every sleep goes
// through Clock(), so tests swap in a clock of their own whose time only moves when they move it.
#pragma once

#include <cstdint>
#include <functional>

namespace vexil {

// Milliseconds in one day; the local date-time is days since 1899-12-30 as a double.
constexpr int64_t MsPerDay = 86400000;

class TClock {
public:
  virtual ~TClock() = default;
  // Local time as whole milliseconds since 1899-12-30 00:00 local time.
  virtual int64_t LocalMs() = 0;
  // Local time minus UTC, in seconds, as it stands now (daylight saving included).
  virtual int32_t UtcOffsetSeconds() = 0;
  virtual void Sleep(int32_t ms) = 0;
  // Waits up to ms for input. `wait(t)` blocks on the real source for at most t ms and says
  // whether input came. The real clock simply calls it; a fake clock only looks (t = 0) and,
  // when nothing is there, moves its time on by ms instead of blocking.
  virtual bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) { return wait(ms); }
};

// The clock in force: the real one unless a test installed another.
TClock& Clock();
// Installs a clock (nullptr restores the real one). The caller keeps ownership.
void SetClock(TClock* clock);

// Local date-time as days since 1899-12-30: the whole part is the day number of the local date.
double NowDateTime();
// The millisecond tick: local date-time in whole milliseconds.
int64_t NowMs();
void SleepMs(int32_t ms);
// Waits up to ms for input through the clock in force (see TClock::WaitFor).
bool WaitForInput(int32_t ms, const std::function<bool(int32_t)>& wait);

// Days since 1899-12-30 of a proleptic Gregorian date (no range check).
int32_t CivilToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToCivil(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);

}  // namespace vexil
