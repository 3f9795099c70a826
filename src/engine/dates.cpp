/*
 * Converts between YYYYMMDD board dates, their year, month and day, and day numbers, works out
 * today with any test-date shift, and builds the date texts the screens print. Today() keeps the
 * last day number it gave and that number's date in file-local state, and fixes TestDayOffset
 * once, on its first call with a test date set. InitDates clears both, so it belongs before the
 * first Today().
 */
#include "engine/dates.h"

#include <climits>

#include "platform/clock.h"

namespace vexil {

// Entry 0 is empty so a month number 1..12 indexes the table directly.
const char* const MonthNames[13] = {"",     "January", "February",  "March",   "April",
                                    "May",  "June",    "July",      "August",  "September",
                                    "October", "November", "December"};
const char* const MonthAbbrevs[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Entry 1 is Sunday, matching what WeekDayOf returns.
const char* const DayAbbrevs[8] = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

int32_t TestToday = 0;
int32_t TestDayOffset = 0;
bool TestDayOffsetFixed = false;

namespace {

// The day Today() last gave, by its day number: the scoreboard view asks for the day on every
// read, and the day changes far less often than it is asked for.
int32_t todayNumber = INT32_MIN;
int32_t todayDate = 0;

}  // namespace

void InitDates() {
  TestToday = 0;
  TestDayOffset = 0;
  TestDayOffsetFixed = false;
  // INT32_MIN matches no day number, so the next Today() recomputes instead of returning a date
  // cached before the reset.
  todayNumber = INT32_MIN;
  todayDate = 0;
}

// For example, 2026, 1, 6 gives 20260106.
int32_t MakeYMD(int32_t year, int32_t month, int32_t day) {
  return int32_t(uint32_t(year) * 10000u + uint32_t(month) * 100u + uint32_t(day));
}

void SplitYMD(int32_t date, int32_t& year, int32_t& month, int32_t& day) {
  year = date / 10000;
  month = (date / 100) % 100;
  day = date % 100;
}

int32_t DaysInMonthOf(int32_t year, int32_t month) {
  static const int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2024 and 2000 give 29, while 1900 and 2100 give 28.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  // A month outside 1..12 gives 0, so IsValidYMD rejects any day in it.
  return month >= 1 && month <= 12 ? days[month] : 0;
}

bool IsValidYMD(int32_t date) {
  int32_t y, m, d;
  SplitYMD(date, y, m, d);
  // For example, 20250229 fails because February 2025 has 28 days.
  return y >= 1990 && y <= 2999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonthOf(y, m);
}

int32_t YMDToDayNumber(int32_t date) {
  int32_t y, m, d;
  SplitYMD(date, y, m, d);
  return CivilToDayNumber(y, m, d);
}

int32_t DayNumberToYMD(int32_t dayNumber) {
  int32_t y, m, d;
  DayNumberToCivil(dayNumber, y, m, d);
  return MakeYMD(y, m, d);
}

int32_t AddDays(int32_t date, int32_t n) { return DayNumberToYMD(YMDToDayNumber(date) + n); }

int32_t DaysBetween(int32_t a, int32_t b) { return YMDToDayNumber(b) - YMDToDayNumber(a); }

int32_t Today() {
  const int32_t localDay = int32_t(NowMs() / MsPerDay);
  // The offset is the gap between the test date and the clock's day, fixed once so that the
  // shifted date still rolls over at each midnight.
  if (TestToday != 0 && !TestDayOffsetFixed) {
    TestDayOffset = YMDToDayNumber(TestToday) - localDay;
    TestDayOffsetFixed = true;
  }
  const int32_t number = localDay + TestDayOffset;
  if (number != todayNumber) {
    todayDate = DayNumberToYMD(number);
    todayNumber = number;
  }
  return todayDate;
}

int32_t WeekDayOf(int32_t date) {
  // C++ remainders keep the dividend's sign, so day numbers below 1 are corrected by adding 7. Day
  // 0 gives -1 % 7 + 1 = 0, which becomes 7 (Saturday), and day 1 gives 1 (Sunday).
  int32_t w = (YMDToDayNumber(date) - 1) % 7 + 1;
  if (w <= 0) w += 7;
  return w;
}

std::string LongDateText(int32_t date) {
  int32_t y, m, d;
  SplitYMD(date, y, m, d);
  return std::string(DayAbbrevs[WeekDayOf(date)]) + " " + MonthAbbrevs[m] + " " +
         std::to_string(d) + ", " + std::to_string(y);
}

std::string ShortDateText(int32_t date) {
  int32_t y, m, d;
  SplitYMD(date, y, m, d);
  return std::string(MonthAbbrevs[m]) + " " + (d < 10 ? "0" : "") + std::to_string(d);
}

std::string ShortDateYearText(int32_t date) {
  return ShortDateText(date) + ", " + std::to_string(date / 10000);
}

std::string MonthTitle(int32_t month) {
  // The month is YYYYMM, so 202601 gives "January 2026".
  return std::string(MonthNames[month % 100]) + " " + std::to_string(month / 100);
}

int32_t SecondsToMidnight() {
  // Whole milliseconds, so no floating-point error can move the answer across a second.
  int64_t ms = NowMs() % MsPerDay;
  // C++ gives a negative remainder for a clock reading before day 0, which is moved back into
  // 0..MsPerDay-1.
  if (ms < 0) ms += MsPerDay;
  // At midnight ms is 0, which gives 86400. At 23:59:59.999 it gives 86400 - 86399 = 1.
  const int32_t left = 86400 - int32_t(ms / 1000);
  return left < 0 ? 0 : left;
}

}  // namespace vexil
