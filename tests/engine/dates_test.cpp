/*
 * Tests date handling: validity, day numbers and day arithmetic, splitting and building dates,
 * weekdays and display texts, and reading today's date and time from a fake clock. Dates are
 * YYYYMMDD integers, and only years 1990 to 2999 count as valid. The fixture resets the global
 * test-date settings before and after each test, so one test's fixed offset cannot affect the
 * next.
 */
#include "engine/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/fakeclock.h"

namespace vexil {
namespace {

class DatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestToday = 0;
    TestDayOffset = 0;
    TestDayOffsetFixed = false;
  }
  void TearDown() override { SetUp(); }
  TFakeClock clock;
  // Built from clock, so clock must be declared above it to exist first.
  TScopedClock scoped{clock};
};

TEST_F(DatesTest, Validity) {
  struct {
    int32_t date;
    bool valid;
  } cases[] = {{19891231, false}, {30000101, false}, {19900101, true},  {29991231, true},
               {20240229, true},  {20230229, false}, {21000229, false}, {20000229, true},
               {20260431, false}, {20260100, false}, {20261301, false}, {0, false},
               {-20260106, false}, {20261231, true}, {20260132, false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidYMD(c.date), c.valid) << c.date;
}

TEST_F(DatesTest, DayNumbersAndArithmetic) {
  EXPECT_EQ(YMDToDayNumber(19900101), 32874);
  EXPECT_EQ(YMDToDayNumber(20260106), 46028);
  // Day 0 is 1899-12-30, so 19900101 is day 32874.
  EXPECT_EQ(YMDToDayNumber(18991230), 0);
  EXPECT_EQ(DayNumberToYMD(46028), 20260106);
  EXPECT_EQ(AddDays(20260131, 1), 20260201);
  EXPECT_EQ(AddDays(20260301, -1), 20260228);
  EXPECT_EQ(AddDays(20240301, -1), 20240229);
  EXPECT_EQ(AddDays(20241231, 1), 20250101);
  EXPECT_EQ(DaysBetween(20260101, 20260106), 5);
  EXPECT_EQ(DaysBetween(20260106, 20260101), -5);
  // Every day of the board-date range converts there and back.
  int32_t date = 19900101;
  for (int32_t n = YMDToDayNumber(19900101); n <= YMDToDayNumber(29991231); ++n) {
    ASSERT_TRUE(IsValidYMD(date)) << date;
    ASSERT_EQ(YMDToDayNumber(date), n) << date;
    date = AddDays(date, 1);
  }
  // The loop's last AddDays steps one day past 29991231, onto a date that IsValidYMD rejects.
  EXPECT_EQ(date, 30000101);
}

TEST_F(DatesTest, SplitAndMake) {
  int32_t y, m, d;
  SplitYMD(20261225, y, m, d);
  EXPECT_EQ(y, 2026);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 25);
  EXPECT_EQ(MakeYMD(2026, 1, 6), 20260106);
  EXPECT_EQ(DaysInMonthOf(2024, 2), 29);
  EXPECT_EQ(DaysInMonthOf(2100, 2), 28);
  EXPECT_EQ(DaysInMonthOf(2026, 4), 30);
}

TEST_F(DatesTest, WeekdaysAndTexts) {
  EXPECT_EQ(WeekDayOf(20260106), 3);
  // Weekdays run 1 to 7 from Sunday: 20260105 prints as Mon, so 20260111 is Sunday (1) and
  // 20260110 is Saturday (7).
  EXPECT_EQ(WeekDayOf(18991231), 1);
  EXPECT_EQ(WeekDayOf(20260110), 7);
  EXPECT_EQ(WeekDayOf(20260111), 1);
  EXPECT_EQ(LongDateText(20260105), "Mon Jan 5, 2026");
  EXPECT_EQ(LongDateText(20260106), "Tue Jan 6, 2026");
  EXPECT_EQ(ShortDateText(20260105), "Jan 05");
  EXPECT_EQ(ShortDateYearText(20260105), "Jan 05, 2026");
  EXPECT_EQ(ShortDateText(20261225), "Dec 25");
  EXPECT_EQ(MonthTitle(202602), "February 2026");
  EXPECT_EQ(MonthTitle(299912), "December 2999");
}

TEST_F(DatesTest, TodayFollowsTheClock) {
  clock.SetLocal(2026, 1, 10, 23, 59, 59, 999);
  EXPECT_EQ(Today(), 20260110);
  clock.Advance(1);
  EXPECT_EQ(Today(), 20260111);
}

TEST_F(DatesTest, TestDateOffsetIsFixedAtFirstUseAndAdvancesAtMidnight) {
  clock.SetLocal(2026, 1, 10, 12);
  TestToday = 20260301;
  // The first call fixes the offset at 50 days, from real 20260110 to test 20260301, so real
  // 20260111 reads as 20260302.
  EXPECT_EQ(Today(), 20260301);
  EXPECT_TRUE(TestDayOffsetFixed);
  clock.SetLocal(2026, 1, 11, 0, 0, 0, 1);
  EXPECT_EQ(Today(), 20260302);
  // Changing the test date later does not move the fixed offset.
  TestToday = 20270101;
  EXPECT_EQ(Today(), 20260302);
}

TEST_F(DatesTest, SecondsToMidnightAtBothEndsOfTheDay) {
  clock.SetLocal(2026, 1, 10, 0, 0, 0, 0);
  // Milliseconds are ignored, so 0:00:00.999 still gives the full 86400 and 23:59:59.999 still
  // gives 1.
  EXPECT_EQ(SecondsToMidnight(), 86400);
  clock.SetLocal(2026, 1, 10, 0, 0, 0, 999);
  EXPECT_EQ(SecondsToMidnight(), 86400);
  clock.SetLocal(2026, 1, 10, 23, 59, 59, 0);
  EXPECT_EQ(SecondsToMidnight(), 1);
  clock.SetLocal(2026, 1, 10, 23, 59, 59, 999);
  EXPECT_EQ(SecondsToMidnight(), 1);
  clock.SetLocal(2026, 1, 10, 12, 0, 0, 500);
  EXPECT_EQ(SecondsToMidnight(), 43200);
}

}  // namespace
}  // namespace vexil
