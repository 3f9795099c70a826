#include "engine/daystate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "support/fakeclock.h"

namespace vexil {
namespace {

// Today (on a fake clock), the start date, the rules in force and the caller's records, set per
// test from the engine's initial state.
class DayStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    Set(20260310, 20260101, 30, 22);
    CurrentUser = "Ann";
  }
  void TearDown() override { StartEngine(); }

  void Set(int32_t today, int32_t start, int32_t makeupDays, int32_t aheadDay) {
    int32_t y, m, d;
    SplitYMD(today, y, m, d);
    clock_.SetLocal(y, m, d, 13, 45);
    StartDate = start;
    EffectiveMakeupDays = makeupDays;
    EffectivePlayAheadDay = aheadDay;
  }

  static void AddRec(const std::string& name, int32_t date, uint8_t mark = PlayRecMark,
                     uint8_t outcome = 0) {
    TPlayRec rec{};
    rec.Mark = mark;
    rec.Outcome = outcome;
    rec.SetBoardDate(date);
    rec.SetPlayedDate(date);
    rec.SetName(name);
    LocalRecs.push_back(rec);
    LocalCount = int32_t(LocalRecs.size());
  }

  TFakeClock clock_;
  TScopedClock scoped_{clock_};
};

TEST_F(DayStateTest, StatesAroundToday) {
  const struct {
    int32_t today, date;
    TDayState state;
  } cases[] = {
      // Before play-ahead opens on the 22nd.
      {20260310, 20260311, dsFuture},
      {20260310, 20260331, dsFuture},
      {20260310, 20260310, dsToday},
      {20260310, 20260309, dsOpen},
      {20260310, 20260208, dsOpen},    // 30 days back
      {20260310, 20260207, dsClosed},  // 31 days back
      {20260310, 20260101, dsClosed},
      {20260310, 20251231, dsBefore},
      {20260310, 20270101, dsFuture},
      // Play-ahead open: the rest of this month, not the next.
      {20260322, 20260323, dsAhead},
      {20260322, 20260331, dsAhead},
      {20260322, 20260401, dsFuture},
      {20260322, 20260322, dsToday},
      {20260322, 20260220, dsOpen},
      {20260322, 20260219, dsClosed},
      // Inside the make-up window but before the start date.
      {20260115, 20251231, dsBefore},
  };
  for (const auto& c : cases) {
    Set(c.today, 20260101, 30, 22);
    EXPECT_EQ(DayStateOf(c.date), c.state) << c.today << " " << c.date;
    bool open = c.state == dsAhead || c.state == dsToday || c.state == dsOpen;
    EXPECT_EQ(CanPlay(c.date), open) << c.today << " " << c.date;
  }
}

TEST_F(DayStateTest, OffersOnTwoDaysOfMarch) {
  Set(20260310, 20260101, 30, 22);
  EXPECT_FALSE(AheadOpenNow());
  EXPECT_EQ(AheadOpensOn(), 22);
  EXPECT_EQ(CountAheadBoards(), 0);
  EXPECT_EQ(FirstAheadBoard(), 0);
  EXPECT_EQ(CountMakeups(), 30);
  EXPECT_EQ(FirstMakeup(), 20260309);

  Set(20260322, 20260101, 30, 22);
  EXPECT_TRUE(AheadOpenNow());
  EXPECT_EQ(AheadOpensOn(), 0);
  EXPECT_EQ(CountAheadBoards(), 9);
  EXPECT_EQ(FirstAheadBoard(), 20260323);
}

TEST_F(DayStateTest, PlayAheadDay) {
  const struct {
    int32_t aheadDay, today, opensOn, aheadBoards;
  } cases[] = {
      {1, 20260301, 0, 30},   // the whole month from the 1st
      {1, 20260215, 0, 13},
      {0, 20260301, 0, 0},    // never
      {0, 20260325, 0, 0},
      {31, 20260301, 0, 0},   // opens on the 31st, when nothing is left to play ahead
      {31, 20260331, 0, 0},
      {30, 20260410, 0, 0},   // the last day of a 30-day month
      {30, 20260310, 30, 0},  // a 31-day month: opens on the 30th...
      {30, 20260330, 0, 1},   // ...for the 31st alone
      {22, 20260221, 22, 0},
      {22, 20260222, 0, 6},   // February 2026 ends on the 28th
      {28, 20240227, 28, 0},  // a leap February leaves the 29th
      {28, 20260201, 0, 0},
  };
  for (const auto& c : cases) {
    Set(c.today, 20260101, 30, c.aheadDay);
    if (c.today < 20260101) StartDate = 20240101;
    SCOPED_TRACE(testing::Message() << "day " << c.aheadDay << " today " << c.today);
    EXPECT_EQ(AheadOpensOn(), c.opensOn);
    EXPECT_EQ(CountAheadBoards(), c.aheadBoards);
    int32_t ahead = 0;
    for (int32_t date = AddDays(c.today, 1); date / 100 == c.today / 100; date = AddDays(date, 1))
      ahead += DayStateOf(date) == dsAhead;
    EXPECT_EQ(ahead, c.aheadBoards);
  }
}

TEST_F(DayStateTest, NoMakeUpDays) {
  Set(20260310, 20260101, 0, 22);
  EXPECT_EQ(DayStateOf(20260309), dsClosed);
  EXPECT_FALSE(CanPlay(20260309));
  EXPECT_EQ(DayStateOf(20260310), dsToday);
  EXPECT_EQ(CountMakeups(), 0);
  EXPECT_EQ(FirstMakeup(), 0);
}

TEST_F(DayStateTest, StartDateInsideTheWindow) {
  Set(20260310, 20260305, 30, 22);
  EXPECT_EQ(DayStateOf(20260304), dsBefore);
  EXPECT_EQ(DayStateOf(20260305), dsOpen);
  EXPECT_EQ(CountMakeups(), 5);
  EXPECT_EQ(FirstMakeup(), 20260309);
}

TEST_F(DayStateTest, StartDateAfterToday) {
  Set(20260310, 20260315, 30, 1);
  for (int32_t date : {20260309, 20260310, 20260314}) {
    EXPECT_EQ(DayStateOf(date), dsBefore) << date;
    EXPECT_FALSE(CanPlay(date)) << date;
  }
  EXPECT_EQ(CountMakeups(), 0);
  EXPECT_EQ(FirstMakeup(), 0);
  // Play-ahead from the 1st still opens the month's boards from the start date on.
  EXPECT_EQ(DayStateOf(20260315), dsAhead);
  EXPECT_EQ(FirstAheadBoard(), 20260315);
  EXPECT_EQ(CountAheadBoards(), 17);
}

// The caller's own records close dates, whatever their result and letter case; records of
// others, empty slots and nameless records do not.
TEST_F(DayStateTest, CallersRecordsCloseDates) {
  Set(20260322, 20260101, 30, 22);
  AddRec("ANN", 20260322);                  // today, still in progress (perhaps on another node)
  AddRec("ann", 20260321, PlayRecMark, 3);  // yesterday, quit
  AddRec("Anna", 20260320);                 // someone else
  AddRec("Ann", 20260319, 0);               // an empty slot
  AddRec("", 20260318);                     // no name
  AddRec("Ann", 20260323, PlayRecMark, 1);  // played ahead
  AddRec("Ann", 20260301, PlayRecMark, 2);
  AddRec("Ann", 20260201);                  // outside the window: changes nothing

  // The same with this BBS's view built, where the dates are found in its order.
  const std::string caller = CurrentUser;
  for (const bool withView : {false, true}) {
    SCOPED_TRACE(withView ? "with a view" : "from the records");
    CurrentUser = caller;
    if (withView) BuildView(false);
    EXPECT_FALSE(CanPlay(20260322));
    EXPECT_EQ(DayStateOf(20260322), dsToday);  // the state is the date's, not the caller's
    EXPECT_FALSE(CanPlay(20260321));
    EXPECT_TRUE(CanPlay(20260320));
    EXPECT_TRUE(CanPlay(20260319));
    EXPECT_TRUE(CanPlay(20260318));
    EXPECT_FALSE(CanPlay(20260323));
    EXPECT_EQ(FirstMakeup(), 20260320);
    EXPECT_EQ(CountMakeups(), 28);
    EXPECT_EQ(FirstAheadBoard(), 20260324);
    EXPECT_EQ(CountAheadBoards(), 8);

    CurrentUser = "Anna";
    EXPECT_TRUE(CanPlay(20260322));
    EXPECT_EQ(FirstMakeup(), 20260321);
    EXPECT_EQ(CountMakeups(), 29);
  }
}

}  // namespace
}  // namespace vexil
