/*
 * Sends every time read, sleep and input wait to the installed clock, or to the real one when none
 * is installed. It also converts between proleptic Gregorian dates and day numbers counted from
 * 1899-12-30.
 */
#include "platform/clock.h"

namespace vexil {

TClock& RealClock();  // in the build's own body

namespace {
// Not owned here; SetClock's caller keeps it alive while it is installed.
TClock* installed = nullptr;
}

TClock& Clock() { return installed ? *installed : RealClock(); }
void SetClock(TClock* clock) { installed = clock; }

double NowDateTime() { return double(Clock().LocalMs()) / double(MsPerDay); }
int64_t NowMs() { return Clock().LocalMs(); }
void SleepMs(int32_t ms) { Clock().Sleep(ms); }
bool WaitForInput(int32_t ms, const std::function<bool(int32_t)>& wait) {
  return Clock().WaitFor(ms, wait);
}

// Days from civil dates after Howard Hinnant's well-known formulation: exact in integers for
// every proleptic Gregorian date.
int32_t CivilToDayNumber(int32_t year, int32_t month, int32_t day) {
  // Counting years from March puts the leap day last, so the month arithmetic never needs it. For
  // example, 2000-03-01 gives era 5, yoe 0 and doy 0, which comes to day 36586.
  const int32_t y = month <= 2 ? year - 1 : year;
  const int32_t era = (y >= 0 ? y : y - 399) / 400;
  const int32_t yoe = y - era * 400;
  const int32_t mp = month > 2 ? month - 3 : month + 9;
  const int32_t doy = (153 * mp + 2) / 5 + day - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int32_t sinceEpoch1970 = era * 146097 + doe - 719468;
  return sinceEpoch1970 + 25569;  // 1970-01-01 is day 25569 counted from 1899-12-30
}

void DayNumberToCivil(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  const int32_t z = dayNumber - 25569 + 719468;
  // Subtracting 146096 for negative z makes the division round down, so dates before the epoch get
  // the right era.
  const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int32_t doe = z - era * 146097;
  const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int32_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 belong to the next calendar year of a March-based year.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace vexil
