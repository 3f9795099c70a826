// Board dates (YYYYMMDD), day numbers (days since 1899-12-30), today with the test-date shift,
// and the date texts the screens print.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

extern const char* const MonthNames[13];    // 1..12
extern const char* const MonthAbbrevs[13];  // 1..12
extern const char* const DayAbbrevs[8];     // 1..7, 1 = Sunday

// The test date given with -T (0: the real date), and the day shift fixed at the first Today().
extern int32_t TestToday;
extern int32_t TestDayOffset;
extern bool TestDayOffsetFixed;

// Start-up: no test date.
void InitDates();

int32_t MakeYMD(int32_t year, int32_t month, int32_t day);
void SplitYMD(int32_t date, int32_t& year, int32_t& month, int32_t& day);
int32_t DaysInMonthOf(int32_t year, int32_t month);
bool IsValidYMD(int32_t date);
// These need a real calendar day: a valid board date, one made here, or one from a score record.
int32_t YMDToDayNumber(int32_t date);
int32_t DayNumberToYMD(int32_t dayNumber);
int32_t AddDays(int32_t date, int32_t n);
int32_t DaysBetween(int32_t a, int32_t b);
int32_t Today();
int32_t WeekDayOf(int32_t date);  // 1 = Sunday .. 7 = Saturday
std::string LongDateText(int32_t date);       // Tue Jan 6, 2026
std::string ShortDateText(int32_t date);      // Jan 06
std::string ShortDateYearText(int32_t date);  // Jan 06, 2026
std::string MonthTitle(int32_t month);        // January 2026 (month is YYYYMM)
int32_t SecondsToMidnight();                  // 1..86400

}  // namespace vexil
